#pragma once
// What a command that plays or lists a module takes: an MXM module as it is,
// or a song of any format the import takes (XM, MOD, S3M, IT, ...) imported
// in memory as `vrede-tool import --lossy --fit` would write it.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tracker {

struct ModuleOrSong {
  std::vector<std::uint8_t> mxm;  // the module; empty when the song could not be imported
  std::string error;              // why not
  // For a song: one line saying it was imported, as what, and what the
  // module could not hold of it; empty for a module.
  std::string note;
};

// `bytes` of the file `name` (for the messages).
ModuleOrSong module_or_song(std::vector<std::uint8_t> bytes, const std::string& name);

}  // namespace tracker
