// vrede_open_song, the shared library's opening of a song of any format the
// import takes. It sits above both the C interface (libvrede) and the import
// (tools/tracker) and is compiled into the shared library from here, so that
// neither layer reaches up for the other and a program still links -lvrede
// alone.
#include <cstdio>
#include <cstdint>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "libvrede/one_song.h"
#include "libvrede/vrede.h"
#include "tools/tracker/module_or_song.h"

namespace {
void put(char* out, std::size_t size, const std::string& text) {
  if (out && size) std::snprintf(out, size, "%s", text.c_str());
}
}  // namespace

extern "C" vrede_song* vrede_open_song(const void* data, size_t size, const char* name, int rate, unsigned loops,
                                       char* note, size_t note_size, char* error, size_t error_size) {
  put(note, note_size, "");
  put(error, error_size, "");
  // A NULL pointer with bytes to read gets vrede_open's own message.
  if (!data && size) return vrede_open(data, size, rate, loops, error, error_size);
  try {
    const std::string shown = name ? name : "song";
    // Refused before the import, which for a large song is most of the work.
    if (vrede::song_is_open()) {
      put(error, error_size, shown + ": " + vrede::kSongAlreadyOpen);
      return nullptr;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    tracker::ModuleOrSong module = tracker::module_or_song(std::vector<std::uint8_t>(bytes, bytes + size), shown);
    if (!module.error.empty()) {
      put(error, error_size, module.error);
      return nullptr;
    }
    // vrede_open's own message, after the name as the import's messages have it.
    char refused[VREDE_ERROR_SIZE];
    vrede_song* song = vrede_open(module.mxm.data(), module.mxm.size(), rate, loops, refused, sizeof refused);
    if (!song) {
      put(error, error_size, shown + ": " + refused);
      return nullptr;
    }
    put(note, note_size, module.note);
    return song;
  } catch (const std::bad_alloc&) {
    put(error, error_size, std::string(name ? name : "song") + ": out of memory");
  } catch (const std::exception& e) {
    put(error, error_size, std::string(name ? name : "song") + ": " + e.what());
  }
  return nullptr;
}
