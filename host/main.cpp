// The vrede program: the show on the emulated PC, in a window or to files;
// a show whose music never lets it end is told from its timeline, and a
// show folder's cues are read and written back by the show tools.
#include "demo/main.h"
#include "host/cli.h"
#include "tools/analysis/show_recording.h"
#include "tools/show/show_cues.h"

int main(int argc, char** argv) {
  static const host::CueFiles cue_files{tools::read_show_cues, tools::write_show_cues};
  return host::vrede_main(argc, argv, demo::program_main, tools::endless_show, &cue_files);
}
