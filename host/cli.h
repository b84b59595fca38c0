#pragma once
// The `vrede` command line: options, the choice of live window or headless
// renderer, the summary, and the exit status.
#include <filesystem>
#include <optional>
#include <string>

#include "platform/clock.h"

namespace host {

struct CueFiles;  // host/cue_editing.h

// A show that can never end: when a run gives up waiting (emulated time) and
// the message that says which sync value never comes.
struct EndlessShow {
  platform::Counts give_up;
  std::string message;
};
// Tells, before a run, whether the show in a data folder can never end;
// nothing when it ends or cannot be told.
using EndlessShowCheck = std::optional<EndlessShow> (*)(const std::filesystem::path& data_dir);

// Runs `main_routine` (the show, or a test's own program) as the command line
// asks. Returns the process's exit status: the program's own (0 at its normal
// end, 1 after its fatal message), 2 when the host cannot do what was asked
// (bad option, output not writable, no display), 130 when interrupted.
// With `endless`, a show that can never end is stopped headless with its
// message and status 1, and in the window gets the message on standard
// error and runs on. With `cue_files`, --edit-cues places a show's cues
// by ear in the window and writes them through it.
int vrede_main(int argc, char** argv, void (*main_routine)(), EndlessShowCheck endless = nullptr,
               const CueFiles* cue_files = nullptr);

}  // namespace host
