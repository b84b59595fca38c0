#pragma once
// The scene script itself run on a machine of its own without a card, with
// 1 x 1 stand-ins for its pictures, telling a listener what it does: for the
// tools that learn from the script alone when its scenes come and which
// pictures it shows where, in which palette.
#include <functional>
#include <string>
#include <string_view>

#include "demo/scene_listener.h"
#include "platform/machine.h"

namespace tools {

// A fade of the script takes this many retraces.
inline constexpr int kFadeSteps = 64;

// "spring.pcx" for "data\spring.pcx".
std::string file_of(std::string_view dos_name);

// Runs the script from power on, where the program starts the music (it
// loads its files in no emulated time), with the sync value 0 and the
// player's state put back after the run. `prepare` schedules the sync
// values on the machine and sets its deadline before the script starts.
// Returns false when the deadline stopped the run first; throws
// std::logic_error when the script stops with an error.
bool run_scene_script(demo::SceneListener& listener, const std::function<void(platform::Machine&)>& prepare);

}  // namespace tools
