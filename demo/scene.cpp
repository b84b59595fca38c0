// The scene script: the show in mode 13h, each change of scene when the
// music's sync value reaches its number.
#include "demo/scene.h"

#include <new>
#include <vector>

#include "demo/scene_listener.h"
#include "demo/scene_pictures.h"
#include "driver/driver.h"
#include "fatal/fatal_error.h"
#include "gfx/palette.h"
#include "gfx/pcx.h"
#include "gfx/screen.h"
#include "platform/cpu.h"
#include "platform/dos.h"
#include "player/player.h"

namespace demo {

namespace {

using gfx::Picture;

constexpr std::uint8_t kFadeIn = 1;
constexpr std::uint8_t kFadeOut = 255;  // -1

// The one picture buffer, sized for "data\vasko.pcx", and the one palette.
// Each run of the show allocates the buffer once and keeps it to the end.
std::vector<std::uint8_t> picture_storage;
Picture* picture_buffer = nullptr;
std::uint32_t picture_capacity = 0;
gfx::Palette current_palette{};
// Only the loads below write the picture buffer, and only the blits and the
// clear write the screen in mode 13h: the file version the buffer holds,
// and whether the screen holds the buffer as blitted since, spare copying
// the same 64000 pixels twice at every retrace of a picture loop.
std::uint64_t buffer_version = 0;
bool screen_holds_buffer = false;

SceneListener* listener = nullptr;

// Tells the listener, when there is one.
template <typename Event, typename... Args>
void tell(Event event, Args... args) {
  if (listener) (listener->*event)(args...);
}

void wait_sync(std::uint8_t n) {
  tell(&SceneListener::waiting, n, false);
  while (player::player_get_sync() != n) platform::cpu_spin_wait();
}

// The file's pixels into the picture buffer.
void load_pixels(const char* file) {
  const std::uint64_t before = buffer_version;
  gfx::pcx_reload_picture(file, picture_buffer, picture_capacity, buffer_version);
  if (buffer_version != before || buffer_version == 0) screen_holds_buffer = false;
}

// The picture buffer onto the screen at (0, 0); a blit of the same buffer
// onto the screen it is on already writes nothing new.
void blit_buffer() {
  if (screen_holds_buffer) return;
  gfx::screen_blit(0, 0, picture_buffer);
  screen_holds_buffer = true;
}

void load_picture(const char* file) {
  load_pixels(file);
  tell(&SceneListener::loaded, file, false);
}

void load_with_palette(const char* file) {
  load_pixels(file);
  gfx::pcx_load_palette(file, current_palette);
  tell(&SceneListener::loaded, file, true);
}

void fade(std::uint8_t step) {
  tell(&SceneListener::fading, step == kFadeIn);
  gfx::palette_fade(current_palette, step);
}

void show() {
  blit_buffer();
  gfx::palette_set(current_palette);
  tell(&SceneListener::shown);
}

// A picture loop's drawing of the picture buffer, once a retrace.
void draw() {
  blit_buffer();
  tell(&SceneListener::drawn);
}

void load_sync_picture(const SyncPicture& entry) {
  if (!entry.with_palette) return load_picture(entry.file);
  load_pixels(entry.file);
  gfx::pcx_load_palette(entry.file, current_palette);
  gfx::palette_set(current_palette);
  tell(&SceneListener::loaded, entry.file, true);
}

// The first entry whose number equals a freshly read sync value.
template <std::size_t N>
void load_first_match(const SyncPicture (&list)[N]) {
  for (const SyncPicture& entry : list) {
    if (player::player_get_sync() == entry.sync) {
      load_sync_picture(entry);
      return;
    }
  }
}

void prepare() {
  gfx::screen_set_mode(0x13);
  const std::uint32_t size = gfx::pcx_picture_size(kSizePicture);
  try {
    picture_storage.assign(size, 0);
  } catch (const std::bad_alloc&) {
    fatal::fatal_error("Out of mem for the picture buffer.");
  }
  picture_buffer = picture_storage.data();
  picture_capacity = size;
  buffer_version = 0;
  screen_holds_buffer = false;
}

// The spring pictures, shown with the palette of "data\ojoj.pcx".
void loop_a() {
  tell(&SceneListener::waiting, kLoopAEnd, false);
  while (player::player_get_sync() != kLoopAEnd) {
    gfx::wait_retrace();
    for (const SyncPicture& entry : kSpringPictures)
      if (player::player_get_sync() == entry.sync) load_picture(entry.file);
    draw();
  }
}

// A key waiting ends the loop; it stays waiting, so it ends the next loop too.
template <std::size_t N>
void picture_loop(std::uint8_t end, const SyncPicture (&list)[N]) {
  tell(&SceneListener::waiting, end, true);
  while (true) {
    if (player::player_get_sync() >= end) return;
    if (platform::dos_key_waiting()) return;
    gfx::wait_retrace();
    load_first_match(list);
    draw();
  }
}

}  // namespace

void set_scene_listener(SceneListener* l) { listener = l; }

void scene_script() {
  prepare();

  // 1: the logo, drawn while the DAC is black, fades in.
  load_with_palette(kLogoPicture);
  gfx::palette_fill(0, 0, 0);
  blit_buffer();
  gfx::palette_add_rgb(current_palette, 192, 192, 192);  // -64 each
  fade(kFadeIn);

  // 2-6: the dance scenes.
  wait_sync(1);
  fade(kFadeOut);
  load_with_palette(kDancePictures[0]);
  wait_sync(2);
  show();
  load_with_palette(kDancePictures[1]);
  wait_sync(3);
  show();
  load_with_palette(kDancePictures[2]);
  wait_sync(4);
  show();
  load_with_palette(kDancePictures[0]);
  wait_sync(5);
  show();

  // 7-8: the red flash. After the fade-out the palette holds v - 64; adding
  // +128 to red and +64 to green and blue gives red v + 64 (shown full red
  // until it drops below 64) and green and blue v, faded out from there.
  wait_sync(6);
  fade(kFadeOut);
  wait_sync(7);
  gfx::palette_add_rgb(current_palette, 128, 64, 64);  // -128, +64, +64
  gfx::screen_clear(0);
  screen_holds_buffer = false;
  tell(&SceneListener::flashed);
  fade(kFadeOut);
  load_with_palette(kFlashPicture);

  // 9
  wait_sync(8);
  show();

  // 10: the picture loops.
  loop_a();
  picture_loop(kLoopBEnd, kSequencePictures);
  picture_loop(kLoopCEnd, kLastScenePictures);

  // 11
  tell(&SceneListener::closing);
  fade(kFadeOut);
  tell(&SceneListener::stopped);
  driver::player_stop();
}

}  // namespace demo
