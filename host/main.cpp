// The vrede program: the show on the emulated PC, in a window or to files.
#include "demo/main.h"
#include "host/cli.h"

int main(int argc, char** argv) { return host::vrede_main(argc, argv, demo::program_main); }
