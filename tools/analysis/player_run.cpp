/*
 * Plays a module on an emulated machine built for the call, passing player ticks to a visitor, and
 * reads whole files into memory. The timer's observer gets no context argument, so it finds the
 * run's state through one file-wide pointer; runs must not nest or overlap. The visitor, the tick
 * limit or a stopped machine ends a run, and all three lead to the same clean-up.
 */
#include "tools/analysis/player_run.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "driver/driver.h"
#include "driver/timer.h"
#include "host/stop_signal.h"
#include "platform/cpu.h"
#include "platform/dos.h"
#include "player/image_check.h"
#include "player/player.h"

namespace tools {

namespace {
struct RunState {
  const TickVisitor* visit = nullptr;
  platform::Counts started = 0;
  platform::Counts tick_time = 0;
  std::uint64_t ticks = 0;
  std::uint64_t max_ticks = 0;
  bool done = false;
};
RunState* g_run = nullptr;

// Called with false to store the tick's start time, then with true to count the tick and hand that
// stored time to the visitor.
void observe_tick(bool tick_done) {
  RunState& run = *g_run;
  if (!tick_done) {
    run.tick_time = platform::machine().now() - run.started;
    return;
  }
  ++run.ticks;
  // The visitor goes first, so the last allowed tick is still visited: with max_ticks 3, the third
  // visit sets done.
  if (!(*run.visit)(run.tick_time) || (run.max_ticks && run.ticks >= run.max_ticks)) run.done = true;
}
}  // namespace

std::string run_player(std::vector<std::uint8_t> image, const PlayerRun& options, const TickVisitor& visit) {
  platform::MachineConfig config;
  config.card = options.card;
  config.port_cost = options.port_cost;
  config.echo_console = false;
  platform::Machine machine(config);
  if (options.audio) machine.set_audio_sink(options.audio);
  // Watched for exactly the machine's life, so that no signal reaches it once it is gone.
  std::optional<host::StopSignalWatch> watch;
  if (options.stop_on_signal) watch.emplace(&machine);

  player::player_reset_state();
  if (!driver::player_load(platform::dos_psp_selector(), player::kLongestSlice, image.data(), image.size())) {
    // The loader refuses what its image check finds; the check says what.
    const std::string problem = player::module_image_problem(image.data(), image.size());
    return "the player refuses the module: " + (problem.empty() ? std::string("it cannot load it") : problem);
  }

  RunState run;
  run.visit = &visit;
  run.max_ticks = options.max_ticks;
  // Set before the observer is installed, as observe_tick dereferences it unchecked; clean-up goes
  // in reverse.
  g_run = &run;
  driver::timer_set_tick_observer(observe_tick);

  run.started = machine.now();
  driver::player_start(0);
  if (options.length) machine.set_deadline(run.started + options.length);
  try {
    while (!run.done) platform::cpu_spin_wait();
  } catch (const platform::MachineStopped&) {
  }
  driver::timer_set_tick_observer(nullptr);
  g_run = nullptr;
  machine.set_deadline(platform::kNever);
  driver::player_stop();
  return {};
}

// If opening fails, `bytes` keeps its old content; if reading fails, it holds what came before the
// error.
bool read_file(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    error = path + ": cannot open: " + std::strerror(errno);
    return false;
  }
  bytes.clear();
  std::uint8_t buffer[65536];
  std::size_t n;
  errno = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  const bool ok = !std::ferror(f);
  // Saved first because fclose may change errno.
  const int read_errno = errno;
  std::fclose(f);
  // A folder opens, but reading it fails (EISDIR).
  if (!ok) error = path + ": cannot read: " + (read_errno ? std::strerror(read_errno) : "read error");
  return ok;
}

}  // namespace tools
