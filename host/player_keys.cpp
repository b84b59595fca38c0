/*
 * Sorts key presses between player and program with one stateless lookup on the symbol the
 * keyboard layout gives, not on the key's position.
 */
#include "host/player_keys.h"

namespace host {

PlayerKey player_key(const SDL_Keysym& key) {
  // Shift is left out of the mask: on a US layout + arrives as SDLK_EQUALS with Shift held and
  // must still count as louder.
  if (key.mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) return PlayerKey::none;
  switch (key.sym) {
    case SDLK_p:
    case SDLK_PAUSE:
      return PlayerKey::pause;
    case SDLK_LEFT:
      return PlayerKey::back;
    case SDLK_RIGHT:
      return PlayerKey::forward;
    case SDLK_PAGEUP:
      return PlayerKey::previous_scene;
    case SDLK_PAGEDOWN:
      return PlayerKey::next_scene;
    case SDLK_HOME:
      return PlayerKey::start;
    case SDLK_F12:
      return PlayerKey::save_screen;
    case SDLK_PLUS:
    case SDLK_EQUALS:
    case SDLK_KP_PLUS:
      return PlayerKey::louder;
    case SDLK_MINUS:
    case SDLK_KP_MINUS:
      return PlayerKey::quieter;
    case SDLK_h:
    case SDLK_F1:
      return PlayerKey::help;
    default:
      return PlayerKey::none;
  }
}

}  // namespace host
