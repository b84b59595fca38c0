#include "host/stop_signal.h"

#include <atomic>
#include <csignal>

namespace host {

namespace {
std::atomic<platform::Machine*> g_watched{nullptr};
std::atomic<bool> g_received{false};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<platform::Machine*>::is_always_lock_free,
              "the signal handler needs lock-free atomics");

extern "C" void on_stop_signal(int) {
  g_received = true;
  if (platform::Machine* m = g_watched.load()) m->request_stop();
}
}  // namespace

void watch_stop_signals(platform::Machine* machine) {
  static bool installed = false;
  if (!installed) {
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    // Ctrl+C, a kill, a closed terminal, and a reader of the output that has
    // gone away (vrede ... | head): each ends the run the same clean way, so
    // no half-written file is left behind.
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaction(signal, &action, nullptr);
    installed = true;
  }
  g_watched = machine;
  if (machine && g_received) machine->request_stop();
}

bool stop_signal_received() { return g_received; }

void forget_stop_signal() { g_received = false; }

}  // namespace host
