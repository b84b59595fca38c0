/*
 * Turns a file's bytes into an MXM module: bytes that start with the MXM magic are handed on
 * untouched, others go through the song import. The result tells the outcomes apart: error is set
 * on failure, note after an import, and neither for a module.
 */
#include "tools/tracker/module_or_song.h"

#include <cstring>

#include "player/mxm_format.h"
#include "tools/tracker/song_import.h"

namespace tracker {

namespace {
// Only the magic is compared, not the rest of the header; the size test comes first to keep memcmp
// inside a short file.
bool is_module(const std::vector<std::uint8_t>& bytes) {
  return bytes.size() >= sizeof player::kMagic && std::memcmp(bytes.data(), player::kMagic, sizeof player::kMagic) == 0;
}

std::string count_of(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}
}  // namespace

ModuleOrSong module_or_song(std::vector<std::uint8_t> bytes, const std::string& name) {
  ModuleOrSong r;
  if (is_module(bytes)) {
    r.mxm = std::move(bytes);
    return r;
  }
  const ImportResult song = import_song(bytes, {.lossy = true, .fit = true});
  if (!song.ok()) {
    r.error = name + ": not an MXM module, nor a song the import takes: " + song.error;
    return r;
  }
  r.mxm = song.mxm;
  // Becomes, for example, "2 kinds of loss, 1 sample made to fit the card".
  std::string changes;
  if (!song.losses.empty()) changes += count_of(song.losses.size(), "kind of loss", "kinds of loss");
  if (!song.fitted.empty())
    changes += (changes.empty() ? "" : ", ") + count_of(song.fitted.size(), "sample", "samples") + " made to fit the card";
  r.note = name + ": not a module: imported in memory from " + song.format + " as `vrede-tool import --lossy --fit` does" +
           (changes.empty() ? "" : " (" + changes + "; vrede-tool import lists them)");
  return r;
}

}  // namespace tracker
