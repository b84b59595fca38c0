// The one way the program stops on an error.
#include "fatal/fatal_error.h"

#include <cstdarg>

#include "platform/bios.h"
#include "platform/dos.h"

namespace fatal {

namespace {
FatalCleanup fatal_cleanup = nullptr;
}  // namespace

void set_fatal_cleanup(FatalCleanup cleanup) { fatal_cleanup = cleanup; }

void fatal_error(const char* format, ...) {
  if (fatal_cleanup) {
    const FatalCleanup cleanup = fatal_cleanup;
    fatal_cleanup = nullptr;
    cleanup();
  }
  // The screen's mode set, as the pictures' screen does it.
  platform::bios_set_video_mode(3);
  std::va_list args;
  va_start(args, format);
  platform::dos_vprintf(format, args);
  va_end(args);
  platform::dos_exit(1);
}

}  // namespace fatal
