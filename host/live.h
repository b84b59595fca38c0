#pragma once
// The live front end: the program on a worker thread, paced to the sound
// device's clock; an SDL2 window showing the most recent emulated frame at the
// display's refresh, 4:3 with sharp pixels; key presses to the emulated
// keyboard, except the player keys (pause, seeks, screen capture, volume,
// the key list), which work the window.
//
// A seek replays the run: the emulated PC is deterministic, so running it
// again from power on with the same key presses at the same emulated times,
// as fast as the host allows and without sound, reaches exactly the state the
// show had at the target; a seek forward runs the current machine on the same
// way. The show goes on from there as if played through.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/console_font.h"
#include "platform/machine.h"

namespace host {

struct LiveOptions {
  int scale = 3;                 // the window's first size: scale x 320 x 240 (at most the screen)
  bool fullscreen = false;
  int volume_percent = 100;
  std::vector<platform::Counts> key_times;  // scripted space bar presses
  std::optional<platform::Counts> until;
  std::filesystem::path screenshot_folder = ".";  // where F12 saves the screen
  // A show that can never end: at this time the message goes to standard
  // error, once, and the show runs on.
  std::optional<platform::Counts> endless_at;
  std::string endless_message;
};

struct LiveResult {
  enum class End { program_ended, closed, interrupted, until_reached, unavailable, failed } end = End::failed;
  int status = 0;                // the program's exit status when it ended
  platform::Counts length = 0;
  std::string error;             // unavailable or failed: what is missing or went wrong
  std::uint64_t clipped_samples = 0;  // made too loud for 16 bits by the volume
  std::vector<std::filesystem::path> screenshots;  // saved with F12
};

// Opens the window and the sound device (none without a card: the show keeps
// its time by the host's clock) and runs `main_routine` on a new machine.
// When the program ends by itself the window keeps its last screen until a
// key is pressed or the window closed; at --until the run ends there.
LiveResult run_live(void (*main_routine)(), const platform::MachineConfig& config, const LiveOptions& options,
                    const ConsoleFont& font);

// The name F12 gives a screen shown at emulated time `t`: vrede-1m05.300s.png.
std::string screenshot_name(platform::Counts t);

}  // namespace host
