#pragma once
// Runs a module on a fresh emulated machine with the player's own timer and
// visits every player tick: the module tools (trace, syncs, render) and the
// data generator's timeline check are built on it.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/machine.h"

namespace tools {

struct PlayerRun {
  bool card = false;                 // with an emulated card (and its audio)
  platform::Counts length = 0;       // emulated time to run after player_start; 0 = until stopped
  std::uint64_t max_ticks = 0;       // player ticks to run; 0 = no limit
  platform::Counts port_cost = 0;    // emulated time of one port access (an experiment; 0 as on the show)
  bool stop_on_signal = false;       // Ctrl+C or SIGTERM (also one come before) ends the run early
  platform::AudioSink audio;         // the card's output, when there is a card
};

// What a visit sees: the tick's start in PIT counts since player_start.
// Returning false ends the run.
using TickVisitor = std::function<bool(platform::Counts tick_time)>;

// Loads `image`, starts the player at order 0 and runs until the length or
// the tick count is reached or the visitor ends it. Returns an empty string,
// or a message saying why the player refuses the module.
std::string run_player(std::vector<std::uint8_t> image, const PlayerRun& run, const TickVisitor& visit);

// Reads a whole file; false with a message naming the file.
bool read_file(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error);

}  // namespace tools
