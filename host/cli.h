#pragma once
// The `vrede` command line: options, the choice of live window or headless
// renderer, the summary, and the exit status.
namespace host {

// Runs `main_routine` (the show, or a test's own program) as the command line
// asks. Returns the process's exit status: the program's own (0 at its normal
// end, 1 after its fatal message), 2 when the host cannot do what was asked
// (bad option, output not writable, no display), 130 when interrupted.
int vrede_main(int argc, char** argv, void (*main_routine)());

}  // namespace host
