// The one way the program stops on an error.
#include <cstdarg>

#include "demo/main.h"
#include "gfx/screen.h"
#include "platform/dos.h"
#include "player/player.h"

namespace demo {

namespace {
// Set while the music plays, so that a fatal error during the show stops it
// first: the card falls silent and the timer is given back.
bool music_playing = false;
}  // namespace

void set_music_playing(bool playing) { music_playing = playing; }

void fatal_error(const char* format, ...) {
  if (music_playing) {
    music_playing = false;
    player::player_stop();
  }
  gfx::screen_set_mode(3);
  std::va_list args;
  va_start(args, format);
  platform::dos_vprintf(format, args);
  va_end(args);
  platform::dos_exit(1);
}

}  // namespace demo
