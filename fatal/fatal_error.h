#pragma once
// The program's one fatal-error routine, callable from every part of the
// program: text mode 3, the formatted message on standard output, exit
// status 1.
namespace fatal {

[[noreturn]] void fatal_error(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Runs first when fatal_error is called, once; null for nothing. The show
// sets it to stop the player while the music plays, so that the card falls
// silent and the timer is given back before the program ends.
using FatalCleanup = void (*)();
void set_fatal_cleanup(FatalCleanup cleanup);

}  // namespace fatal
