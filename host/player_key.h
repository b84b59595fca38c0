#pragma once
// What the window's own keys ask of the playback; they never reach the
// emulated keyboard.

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

}  // namespace host
