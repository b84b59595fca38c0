#pragma once
// Host key presses as the PC keyboard reports them: the scan code (set 1)
// and the character the BIOS puts beside it.
#include <SDL_keyboard.h>

#include <optional>

#include "platform/keyboard.h"

namespace host {

// The PC key for an SDL key press; none for keys a PC keyboard lacks.
std::optional<platform::Key> pc_key(const SDL_Keysym& key);
// Shift, Ctrl, Alt, the logo keys and the lock keys: held with other keys, a
// press of one alone is not "a key" (it puts nothing in the PC's buffer).
bool is_modifier_key(SDL_Scancode key);

}  // namespace host
