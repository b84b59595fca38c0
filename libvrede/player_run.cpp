/*
 * Plays one module on a machine of its own and gives control back after each finished tick. start
 * loads the image and hooks the timer's observer; next_tick then spins the emulated CPU until that
 * observer has counted another tick. A stopped machine shows up as a MachineStopped exception,
 * which ends the run. run_player wraps these steps in a loop around a visitor.
 */
#include "libvrede/player_run.h"

#include "driver/driver.h"
#include "driver/timer.h"
#include "platform/cpu.h"
#include "platform/dos.h"
#include "player/image_check.h"
#include "player/player.h"

namespace vrede {

namespace {
// The observer is a static function that gets no runner as an argument, so it finds it here.
PlayerRunner* g_runner = nullptr;  // the run whose ticks the timer reports

platform::MachineConfig machine_config(const PlayerRun& options) {
  platform::MachineConfig config;
  config.card = options.card;
  config.port_cost = options.port_cost;
  config.echo_console = false;
  return config;
}
}  // namespace

PlayerRunner::PlayerRunner(const PlayerRun& options) : machine_(machine_config(options)), length_(options.length) {
  if (options.audio) machine_.set_audio_sink(options.audio);
}

PlayerRunner::~PlayerRunner() {
  // A refused module never got as far as hooking the observer, so there is nothing to undo.
  if (!started_player_) return;
  driver::timer_set_tick_observer(nullptr);
  g_runner = nullptr;
  // With the run's deadline still set, stopping the player could itself be cut short.
  machine_.set_deadline(platform::kNever);
  try {
    driver::player_stop();
  } catch (const platform::MachineStopped&) {
    // A machine asked to stop takes no more time; the player is let go as it stands.
  }
}

void PlayerRunner::observe_tick(bool tick_done) {
  PlayerRunner& run = *g_runner;
  if (!tick_done) {
    run.tick_begun_ = run.machine_.now() - run.started_;
    return;
  }
  // Published only when the tick is done, so tick_time_ and ticks_ describe the same tick even if
  // the machine stops halfway through the next.
  run.tick_time_ = run.tick_begun_;
  ++run.ticks_;
}

std::string PlayerRunner::start(std::vector<std::uint8_t> image) {
  image_ = std::move(image);
  player::player_reset_state();
  if (!driver::player_load(platform::dos_psp_selector(), player::kLongestSlice, image_.data(), image_.size())) {
    // The loader refuses what its image check finds; the check says what.
    const std::string problem = player::module_image_problem(image_.data(), image_.size());
    return "the player refuses the module: " + (problem.empty() ? std::string("it cannot load it") : problem);
  }
  g_runner = this;
  driver::timer_set_tick_observer(observe_tick);
  started_ = machine_.now();
  started_player_ = true;
  driver::player_start(0);
  // The deadline is in machine time, which already stands at started_, so the length is added to
  // it.
  if (length_) machine_.set_deadline(started_ + length_);
  return {};
}

bool PlayerRunner::next_tick() {
  if (stopped_ || !started_player_) return false;
  const std::uint64_t ticks = ticks_;
  try {
    while (ticks_ == ticks) platform::cpu_spin_wait();
  } catch (const platform::MachineStopped&) {
    // Later calls return false at once instead of spinning a stopped machine.
    stopped_ = true;
    return false;
  }
  return true;
}

std::string run_player(std::vector<std::uint8_t> image, const PlayerRun& options, const TickVisitor& visit) {
  PlayerRunner runner(options);
  std::string error = runner.start(std::move(image));
  if (!error.empty()) return error;
  while (runner.next_tick()) {
    if (!visit(runner.tick_time())) break;
    // Tested after the visit, so the tick that reaches the limit is still visited.
    if (options.max_ticks && runner.ticks() >= options.max_ticks) break;
  }
  return {};
}

}  // namespace vrede
