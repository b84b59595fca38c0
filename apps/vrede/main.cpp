// The vrede program: the show on the emulated PC, in a window or to files;
// a show whose music never lets it end is told from its timeline.
#include "demo/main.h"
#include "host/cli.h"
#include "tools/analysis/show_recording.h"

int main(int argc, char** argv) { return host::vrede_main(argc, argv, demo::program_main, tools::endless_show); }
