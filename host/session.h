#pragma once
// One run of the program on a fresh emulated PC, the one way every front end
// (the window, the headless renderer, the web page, the contact sheet)
// starts it: the machine made from the front end's configuration, the sinks
// wired to it, and the program run from power on with the state that an
// earlier run in the same process left behind reset first.
//
// That state is the program's own, outside the machine: the player's one
// static workspace, as on the PC it was written for, which every machine of
// the process shares. So one session runs its program at a time: a second
// one waits until the first has ended (a replay of the window, the next run
// of the page, a test's reference run beside a window).
#include <functional>
#include <mutex>

#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/vga.h"

namespace host {

class Session {
 public:
  explicit Session(const platform::MachineConfig& config) : machine_(config) {}
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  platform::Machine& machine() { return machine_; }
  const platform::Machine& machine() const { return machine_; }

  // The sinks, wired before the run: the card's samples (none: the card
  // moves its voices on without mixing them), each retrace's frame, a call
  // whenever time is about to move (which may wait, to pace the run, or
  // throw platform::MachineStopped), and the program's tests of the keyboard.
  void on_audio(platform::AudioSink sink) { machine_.set_audio_sink(std::move(sink)); }
  void on_frame(platform::FrameSink sink);
  void on_pace(std::function<void(platform::Counts)> pacer) { machine_.set_pacer(std::move(pacer)); }
  void on_key_test(std::function<void()> observer);
  // A key pressed at emulated time `t` (the space bar unless given).
  void press_at(platform::Counts t, platform::Key key = {});

  struct End {
    bool program_ended = false;  // false: the machine was stopped (a deadline, a stop request)
    int status = 0;              // the program's exit status when it ended
  };
  // Runs `main_routine` from power on, the program's state reset, to its end
  // or until the machine is stopped. Any other exception out of the
  // program's flow (a sink's own) passes through, the run then over.
  End run(void (*main_routine)());

  // The state a run of the program leaves behind in the process, as at
  // power on (the player's workspace). run() does it; a caller that runs
  // program code on a machine of its own without a session does it too.
  static void reset_program_state();

 private:
  platform::Machine machine_;
};

}  // namespace host
