/*
 * Reads a file and returns the MXM bytes module_or_song makes of it; errors throw, while a note
 * goes to standard error, apart from what a command prints as its result.
 */
#include <cstdio>
#include <stdexcept>

#include "tools/analysis/file_bytes.h"
#include "tools/tracker/module_or_song.h"
#include "tools/vrede-tool/commands.h"

namespace tools {

std::vector<std::uint8_t> read_module_or_song(const std::string& path) {
  std::vector<std::uint8_t> bytes;
  std::string error;
  if (!tools::read_file(path, bytes, error)) throw std::runtime_error(error);
  tracker::ModuleOrSong module = tracker::module_or_song(std::move(bytes), path);
  if (!module.error.empty()) throw std::runtime_error(module.error);
  if (!module.note.empty()) std::fprintf(stderr, "vrede-tool: note: %s\n", module.note.c_str());
  return std::move(module.mxm);
}

}  // namespace tools
