#pragma once
// MXM into tracker music: a module's bytes as the bytes of an XM song that
// plays like it, with the song positions at which it sets sync values.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tools/tracker/sync_cues.h"

namespace tracker {

struct ExportResult {
  std::vector<std::uint8_t> xm;     // empty when the export failed
  std::vector<Cue> cues;            // every order and row at which the module sets a sync value
  std::vector<std::string> losses;  // what the XM does not hold as the module has it, one line per kind
  std::string error;
  bool ok() const { return error.empty(); }
};

struct ExportSettings {
  // Leaves the sync values out (effects S and EF), for a song whose values
  // are to be placed anew; `cues` is then empty.
  bool without_syncs = false;
};

// `song_name` becomes the XM's song name (at most 20 characters).
ExportResult export_mxm(std::span<const std::uint8_t> mxm, const std::string& song_name,
                        const ExportSettings& settings = {});

}  // namespace tracker
