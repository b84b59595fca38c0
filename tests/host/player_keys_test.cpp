// Which key presses are the window's own player keys.
#include <gtest/gtest.h>

#include "host/player_keys.h"

namespace host_test {
namespace {

// Each row gives a key symbol and modifier state with the PlayerKey that host::player_key must
// return. Plus appears both as its own symbol and as equals with Shift, because on a US layout SDL
// reports the unshifted key. Shift alone does not take P away from the window, while left Ctrl
// does, so the modifier has to be tested as well as the symbol.
TEST(PlayerKeys, TheWindowsKeysAndNoOthers) {
  using host::PlayerKey;
  struct Case {
    SDL_Keycode sym;
    std::uint16_t mod;
    PlayerKey key;
  } cases[] = {
      {SDLK_p, KMOD_NONE, PlayerKey::pause},           {SDLK_p, KMOD_LSHIFT, PlayerKey::pause},
      {SDLK_PAUSE, KMOD_NONE, PlayerKey::pause},       {SDLK_LEFT, KMOD_NONE, PlayerKey::back},
      {SDLK_RIGHT, KMOD_NONE, PlayerKey::forward},     {SDLK_PAGEUP, KMOD_NONE, PlayerKey::previous_scene},
      {SDLK_PAGEDOWN, KMOD_NONE, PlayerKey::next_scene}, {SDLK_HOME, KMOD_NONE, PlayerKey::start},
      {SDLK_F12, KMOD_NONE, PlayerKey::save_screen},   {SDLK_PLUS, KMOD_NONE, PlayerKey::louder},
      {SDLK_EQUALS, KMOD_LSHIFT, PlayerKey::louder},   {SDLK_KP_PLUS, KMOD_NONE, PlayerKey::louder},
      {SDLK_MINUS, KMOD_NONE, PlayerKey::quieter},     {SDLK_KP_MINUS, KMOD_NONE, PlayerKey::quieter},
      {SDLK_h, KMOD_NONE, PlayerKey::help},            {SDLK_F1, KMOD_NONE, PlayerKey::help},
      // Keys for the program.
      {SDLK_SPACE, KMOD_NONE, PlayerKey::none},        {SDLK_UP, KMOD_NONE, PlayerKey::none},
      {SDLK_ESCAPE, KMOD_NONE, PlayerKey::none},       {SDLK_a, KMOD_NONE, PlayerKey::none},
      {SDLK_F2, KMOD_NONE, PlayerKey::none},           {SDLK_END, KMOD_NONE, PlayerKey::none},
      // With Ctrl or Alt a key is the program's (Ctrl+P), or the window's other keys.
      {SDLK_p, KMOD_LCTRL, PlayerKey::none},           {SDLK_LEFT, KMOD_LALT, PlayerKey::none},
  };
  for (const auto& c : cases) {
    // Value-initialised so that the fields no row sets, such as the scancode, are zero and cannot
    // vary the result between rows.
    SDL_Keysym sym{};
    sym.sym = c.sym;
    sym.mod = c.mod;
    EXPECT_EQ(host::player_key(sym), c.key) << SDL_GetKeyName(c.sym) << " with " << c.mod;
  }
}

}  // namespace
}  // namespace host_test
