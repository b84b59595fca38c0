// The program's main routine: load the module, start the music, run the show
// and the closing.
#include "demo/main.h"

#include <cstdio>
#include <cstdlib>

#include "demo/closing.h"
#include "demo/scene.h"
#include "driver/driver.h"
#include "fatal/fatal_error.h"
#include "platform/dos.h"
#include "player/player.h"

namespace demo {

namespace {
constexpr const char* kModuleFile = "data\\vrede.mxm";
// The module image, kept to the end of the program: the player reads it in
// place. A later run of the program on the same host process (a test, a
// tool) takes its place, as DOS frees a program's memory at its exit.
std::uint8_t* module_image = nullptr;
}  // namespace

void load_module_file() {
  platform::dos_printf("Loading mod.\n");
  std::FILE* file = platform::dos_fopen(kModuleFile, "rb");
  if (!file) fatal::fatal_error("Could not open module file.");
  std::fseek(file, 0, SEEK_END);
  long length = std::ftell(file);
  std::fseek(file, 0, SEEK_SET);
  if (length < 0) {
    std::fclose(file);
    fatal::fatal_error("Could not read module file(%s)", kModuleFile);
  }
  std::free(module_image);
  module_image = static_cast<std::uint8_t*>(std::malloc(length > 0 ? static_cast<std::size_t>(length) : 1));
  std::uint8_t* image = module_image;
  if (!image) {
    std::fclose(file);
    fatal::fatal_error("Out of mem while loading module.\nTry booting with gus vars only...");
  }
  std::size_t read = std::fread(image, 1, static_cast<std::size_t>(length), file);
  std::fclose(file);
  if (read != static_cast<std::size_t>(length)) fatal::fatal_error("Could not read module file(%s)", kModuleFile);

  // A module that the player refuses would have it read garbage; stop here
  // with the file's name instead of going on.
  std::uint32_t accepted = driver::player_load(platform::dos_psp_selector(), player::kLongestSlice, image,
                                               static_cast<std::size_t>(length));
  if (!accepted) fatal::fatal_error("Module file not usable, not MXM or damaged(%s)", kModuleFile);
}

void set_music_playing(bool playing) { fatal::set_fatal_cleanup(playing ? driver::player_stop : nullptr); }

void program_main() {
  set_music_playing(false);
  load_module_file();
  driver::player_start(0);
  set_music_playing(true);
  scene_script();
  set_music_playing(false);  // the scene script has stopped the player
  closing();
}

}  // namespace demo
