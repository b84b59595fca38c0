/*
 * Passes a front end's callbacks and timed keys to the machine, then runs the program under one
 * process-wide lock, turning a stopped machine's exception into an ordinary result.
 */
#include "host/session.h"

#include "player/player_state.h"

namespace host {

namespace {

// Held by the session whose program runs.
std::mutex& program_state_lock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

void Session::on_frame(platform::FrameSink sink) { machine_.vga().set_frame_sink(std::move(sink)); }

void Session::on_key_test(std::function<void()> observer) { machine_.keyboard().set_test_observer(std::move(observer)); }

void Session::press_at(platform::Counts t, platform::Key key) {
  machine_.schedule(t, [this, key] { machine_.keyboard().press(key); });
}

void Session::reset_program_state() { player::player_reset_state(); }

Session::End Session::run(void (*main_routine)()) {
  // Locked before the reset, which would otherwise wipe the player's state under another session's
  // running program.
  std::lock_guard lock(program_state_lock());
  reset_program_state();
  End end;
  try {
    end.status = machine_.run(main_routine);
    end.program_ended = true;
  } catch (const platform::MachineStopped&) {
    // The status stays 0 here, as after a successful exit, so callers must test program_ended
    // first.
    end.program_ended = false;
  }
  return end;
}

}  // namespace host
