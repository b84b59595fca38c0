#pragma once
// Runs a module on a fresh emulated machine with the player's own timer,
// tick by tick: the song renderer, the module tools (trace, syncs) and the
// data generator's timeline check are built on it.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/machine.h"

namespace vrede {

struct PlayerRun {
  bool card = false;                 // with an emulated card (and its audio)
  platform::Counts length = 0;       // emulated time to run after player_start; 0 = until stopped
  std::uint64_t max_ticks = 0;       // player ticks to run; 0 = no limit
  platform::Counts port_cost = 0;    // emulated time of one port access (an experiment; 0 as on the show)
  platform::AudioSink audio;         // the card's output, when there is a card
};

// One module played from order 0 on its own machine. The player's state and
// its timer are the program's one static workspace, so only one run can
// exist at a time.
class PlayerRunner {
 public:
  explicit PlayerRunner(const PlayerRun& options);
  ~PlayerRunner();
  PlayerRunner(const PlayerRunner&) = delete;
  PlayerRunner& operator=(const PlayerRunner&) = delete;

  // Loads `image` and starts the player at order 0. Returns an empty string,
  // or a message saying why the player refuses the module.
  std::string start(std::vector<std::uint8_t> image);

  // Runs emulated time until the next tick's work is done: true, with the
  // player's state as that tick left it; false once the run's length has
  // passed or the machine was asked to stop.
  bool next_tick();

  platform::Machine& machine() { return machine_; }
  platform::Counts started() const { return started_; }      // player_start, since power on
  platform::Counts tick_time() const { return tick_time_; }  // the last tick's start, since player_start
  std::uint64_t ticks() const { return ticks_; }

 private:
  static void observe_tick(bool tick_done);

  platform::Machine machine_;
  std::vector<std::uint8_t> image_;  // the player reads the module in place
  bool started_player_ = false;
  bool stopped_ = false;
  platform::Counts length_ = 0;
  platform::Counts started_ = 0;
  platform::Counts tick_time_ = 0;
  platform::Counts tick_begun_ = 0;
  std::uint64_t ticks_ = 0;
};

// What a visit sees: the tick's start in PIT counts since player_start.
// Returning false ends the run.
using TickVisitor = std::function<bool(platform::Counts tick_time)>;

// Loads `image`, starts the player at order 0 and runs until the length or
// the tick count is reached or the visitor ends it. Returns an empty string,
// or a message saying why the player refuses the module.
std::string run_player(std::vector<std::uint8_t> image, const PlayerRun& run, const TickVisitor& visit);

}  // namespace vrede
