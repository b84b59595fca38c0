#pragma once
// Ctrl+C (SIGINT), SIGTERM, SIGHUP and SIGPIPE: stop the running machine at its next movement
// of time instead of killing the process, so that outputs are closed cleanly.
#include "platform/machine.h"

namespace host {

// Installs the handlers (once) and makes `machine` the one they stop; null
// when no machine runs. A signal that has come before the machine is set
// stops it at once, so that none is lost between two runs' checks.
void watch_stop_signals(platform::Machine* machine);
// Whether a stop signal has arrived since the handlers were installed (or
// since the last forget_stop_signal).
bool stop_signal_received();
// Watches `machine` for as long as it lives, also when the run ends by an
// exception, so that no signal reaches a machine that is gone.
class StopSignalWatch {
 public:
  explicit StopSignalWatch(platform::Machine* machine) { watch_stop_signals(machine); }
  ~StopSignalWatch() { watch_stop_signals(nullptr); }
  StopSignalWatch(const StopSignalWatch&) = delete;
  StopSignalWatch& operator=(const StopSignalWatch&) = delete;
};
// Forgets a signal received, for a process that starts another run after
// one was stopped.
void forget_stop_signal();

}  // namespace host
