#pragma once
// The window's own keys, which work the player and never reach the emulated
// keyboard.
#include <SDL_keyboard.h>

#include "host/player_key.h"

namespace host {

// The player key an SDL key press stands for; none when the press is for the
// program (also any key with Ctrl, Alt or the logo key held).
PlayerKey player_key(const SDL_Keysym& key);

}  // namespace host
