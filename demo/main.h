#pragma once
// The program's main routine and its one fatal-error routine.
namespace demo {

// The main routine: load the module, start the music, run the show and the
// closing.
void program_main();
void load_module_file();
// Text mode 3, the formatted message on standard output, exit status 1.
// When the music plays, the player is stopped first.
[[noreturn]] void fatal_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Tells fatal_error whether the player has to be stopped.
void set_music_playing(bool playing);

}  // namespace demo
