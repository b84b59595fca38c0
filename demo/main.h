#pragma once
// The program's main routine and its one fatal-error routine.
namespace demo {

// The main routine: load the module, start the music, run the show and the
// closing.
void program_main();
void load_module_file();
// Text mode 3, the formatted message on standard output, exit status 1.
[[noreturn]] void fatal_error(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace demo
