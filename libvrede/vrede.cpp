// The C interface: a thin layer over SongRender that turns exceptions into
// messages and keeps to the one song a program can have open.
#include "libvrede/vrede.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "libvrede/one_song.h"
#include "libvrede/song_render.h"

struct vrede_song {
  explicit vrede_song(const vrede::SongOptions& options) : render(options) {}
  vrede::SongRender render;
  std::string error;  // why the last render failed; empty when it did not
};

namespace {
// Set only once a song has opened, so a failed vrede_open has nothing to undo; vrede_close clears
// it.
bool g_open = false;  // the player's one workspace is in use

// A message too long is cut to error_size - 1 characters and still terminated; with no buffer or a
// size of 0 it is dropped.
void put_error(char* error, std::size_t error_size, const std::string& message) {
  if (error && error_size) std::snprintf(error, error_size, "%s", message.c_str());
}
}  // namespace

bool vrede::song_is_open() { return g_open; }

extern "C" {

const char* vrede_version(void) { return VREDE_VERSION; }

vrede_song* vrede_open(const void* data, size_t size, int rate, unsigned loops, char* error, size_t error_size) {
  put_error(error, error_size, "");
  // NULL with size 0 passes and reaches SongRender::open as an empty image.
  if (!data && size) {
    put_error(error, error_size, "no module: the data pointer is NULL");
    return nullptr;
  }
  if (g_open) {
    put_error(error, error_size, vrede::kSongAlreadyOpen);
    return nullptr;
  }
  // No exception may cross into a C caller, so each becomes a message and NULL. The unique_ptr
  // frees the song on every path that fails.
  try {
    vrede::SongOptions options;
    options.rate = rate;
    options.loops = loops;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::vector<std::uint8_t> image(bytes, bytes + size);
    auto song = std::make_unique<vrede_song>(options);
    const std::string problem = song->render.open(std::move(image));
    if (!problem.empty()) {
      put_error(error, error_size, problem);
      return nullptr;
    }
    g_open = true;
    return song.release();
  } catch (const std::bad_alloc&) {
    put_error(error, error_size, "out of memory");
  } catch (const std::exception& e) {
    put_error(error, error_size, e.what());
  }
  return nullptr;
}

size_t vrede_render(vrede_song* song, int16_t* out, size_t frames) {
  // A failure is final: nothing clears `error`, so after one exception each later call returns 0
  // without running a render that may have stopped halfway through a tick.
  if (!song || !out || !song->error.empty()) return 0;
  try {
    return song->render.render(out, frames);
  } catch (const std::bad_alloc&) {
    song->error = "out of memory";
  } catch (const std::exception& e) {
    song->error = e.what();
  }
  return 0;
}

unsigned vrede_order(const vrede_song* song) { return song ? song->render.position().order : 0; }
unsigned vrede_row(const vrede_song* song) { return song ? song->render.position().row : 0; }
unsigned vrede_sync(const vrede_song* song) { return song ? song->render.position().sync_value : 0; }
unsigned long vrede_loops(const vrede_song* song) {
  return song ? static_cast<unsigned long>(song->render.position().loops) : 0;
}
uint64_t vrede_frames(const vrede_song* song) { return song ? song->render.frames_rendered() : 0; }

const char* vrede_error(const vrede_song* song) {
  // The text belongs to the song and is gone after vrede_close.
  return song && !song->error.empty() ? song->error.c_str() : nullptr;
}

void vrede_close(vrede_song* song) {
  if (!song) return;
  // Deleting the song stops its player, so this comes before g_open lets another song take the
  // workspace.
  delete song;
  g_open = false;
}

}  // extern "C"
