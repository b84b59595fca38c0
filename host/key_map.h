#pragma once
// Host key presses as the PC keyboard reports them: the scan code (set 1)
// and the character the BIOS puts beside it.
#include <SDL_keyboard.h>

#include <optional>

#include "platform/keyboard.h"

namespace host {

// The PC key for an SDL key press; none for keys a PC keyboard lacks.
std::optional<platform::Key> pc_key(const SDL_Keysym& key);

}  // namespace host
