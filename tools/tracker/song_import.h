#pragma once
// Tracker music into MXM: a song's bytes (XM, MOD, S3M, IT or any other
// format libxmp's loaders read, told apart by their content) into the
// bytes of an MXM module, with sync cues placed; and sync cues placed into
// an MXM.
//
//   tracker::ImportResult r = tracker::import_song(song_bytes, {.lossy = true}, cues);
//   if (!r.ok()) report(r.error, r.losses);
//   else write(r.mxm);
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tools/tracker/sync_cues.h"

namespace tracker {

struct ImportOptions {
  bool lossy = false;  // convert even what the MXM cannot hold all of, dropping or clipping it
  bool fit = false;    // make samples too big for the card's memory fit (8-bit, then lower rates)
  // A MOD's stereo separation in percent: 100 hard left and right as the
  // Amiga plays them, less for a softer spread.
  unsigned separation = 100;
  // An XM's cells as they stand: nothing written differently so that it
  // plays as its tracker plays it (see compensations.h).
  bool literal = false;
};

struct ImportResult {
  std::vector<std::uint8_t> mxm;    // the module; empty when the import failed
  std::vector<std::string> losses;  // one line per kind of loss; with --lossy each says what was done
  std::vector<std::string> fitted;  // with --fit, one line per sample made smaller
  // One line per kind of cell written differently so that the song plays
  // as its tracker plays it, and per kind of difference that stays.
  std::vector<std::string> adjusted;
  // What a file cut short lacks (read as far as it goes, the rest silent).
  std::vector<std::string> missing;
  std::string error;                // why there is no module (the losses are listed in `losses`)
  bool in_cues = false;             // the error is the cues' ("line 3: order 9 is beyond the song, ...")
  std::string format;               // what the song was read as: "XM", or libxmp's name ("Protracker M.K.")
  bool ok() const { return error.empty(); }
};

// Any song a reader takes: an XM by the project's own reader (which also
// reads back what export keeps), every other format by libxmp's loaders. A
// file no reader takes gets an error that says what it seems to be.
ImportResult import_song(std::span<const std::uint8_t> song, const ImportOptions& options,
                         const std::vector<Cue>& cues = {});
// An XM song alone.
ImportResult import_xm(std::span<const std::uint8_t> xm, const ImportOptions& options,
                       const std::vector<Cue>& cues = {});

struct CuePlaceResult {
  std::vector<std::uint8_t> mxm;  // the module with the cues; empty on an error
  std::string error;
  bool in_cues = false;  // the error is the cues'
};

// The cues placed into an MXM module (read back, placed, built again).
CuePlaceResult place_cues_in_mxm(std::span<const std::uint8_t> mxm, const std::vector<Cue>& cues);

}  // namespace tracker
