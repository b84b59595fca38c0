#pragma once
// The live front end: the playback (host/playback.h: the program on a
// worker thread, paced to the sound device's clock, with its pause and
// seeks) in an SDL2 window showing the most recent emulated frame at the
// display's refresh, 4:3 with sharp pixels; key presses to the emulated
// keyboard, except the player keys (pause, seeks, screen capture, volume,
// the key list), which work the playback.
#include "host/console_font.h"
#include "host/playback.h"
#include "platform/machine.h"

namespace host {

// Opens the window and the sound device (none without a card: the show keeps
// its time by the host's clock) and runs `main_routine` on a new machine.
// When the program ends by itself the window keeps its last screen until a
// key is pressed or the window closed; at --until the run ends there.
LiveResult run_live(void (*main_routine)(), const platform::MachineConfig& config, const LiveOptions& options,
                    const ConsoleFont& font);

}  // namespace host
