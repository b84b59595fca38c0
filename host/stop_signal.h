#pragma once
// Ctrl+C (SIGINT) and SIGTERM: stop the running machine at its next movement
// of time instead of killing the process, so that outputs are closed cleanly.
#include "platform/machine.h"

namespace host {

// Installs the handlers (once) and makes `machine` the one they stop; null
// when no machine runs.
void watch_stop_signals(platform::Machine* machine);
// Whether a stop signal has arrived since the watched machine was set.
bool stop_signal_received();

}  // namespace host
