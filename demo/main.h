#pragma once
// The program's main routine.
namespace demo {

// The main routine: load the module, start the music, run the show and the
// closing.
void program_main();
void load_module_file();
// Tells the fatal-error routine whether the player has to be stopped first.
void set_music_playing(bool playing);

}  // namespace demo
