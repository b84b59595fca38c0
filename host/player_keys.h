#pragma once
// The window's own keys, which work the player and never reach the emulated
// keyboard.
#include <SDL_keyboard.h>

namespace host {

enum class PlayerKey {
  none,            // a key for the program
  pause,           // P, Pause: stop and go on
  back,            // Left: 10 seconds back
  forward,         // Right: 10 seconds on
  previous_scene,  // Page Up
  next_scene,      // Page Down
  start,           // Home
  save_screen,     // F12
  louder,          // + (also = on the key that has +, and the keypad's +)
  quieter,         // - (the main block's and the keypad's)
  help,            // H, F1: the list of these keys
};

// The player key an SDL key press stands for; none when the press is for the
// program (also any key with Ctrl, Alt or the logo key held).
PlayerKey player_key(const SDL_Keysym& key);

}  // namespace host
