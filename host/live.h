#pragma once
// The live front end: the program on a worker thread, paced to the sound
// device's clock; an SDL2 window showing the most recent emulated frame at the
// display's refresh, 4:3 with sharp pixels; key presses to the emulated
// keyboard.
#include <optional>
#include <string>
#include <vector>

#include "host/console_font.h"
#include "platform/machine.h"

namespace host {

struct LiveOptions {
  int scale = 3;                 // the window's first size: scale x 320 x 240
  bool fullscreen = false;
  int volume_percent = 100;
  std::vector<platform::Counts> key_times;  // scripted space bar presses
  std::optional<platform::Counts> until;
};

struct LiveResult {
  enum class End { program_ended, closed, interrupted, until_reached, unavailable, failed } end = End::failed;
  int status = 0;                // the program's exit status when it ended
  platform::Counts length = 0;
  std::string error;             // unavailable or failed: what is missing or went wrong
};

// Opens the window and the sound device and runs `main_routine` on a new
// machine. When the program ends by itself the window keeps its last screen
// until a key is pressed or the window closed.
LiveResult run_live(void (*main_routine)(), const platform::MachineConfig& config, const LiveOptions& options,
                    const ConsoleFont& font);

}  // namespace host
