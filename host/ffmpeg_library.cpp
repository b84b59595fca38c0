/*
 * Resolves the listed FFmpeg functions at run time into one shared table of pointers. The first
 * request does the loading; later ones get the same table or the same error, without a retry.
 */
#include "host/ffmpeg_library.h"
#include "host/shared_library.h"

#include <dlfcn.h>

#include <mutex>

namespace host {

namespace {

#define VREDE_STRING(x) #x
// The extra macro level lets the version constant expand to its number before # makes it text.
#define VREDE_SONAME(name, major) "lib" name ".so." VREDE_STRING(major)

// The libraries of the same major versions as the headers built against.
struct Handles {
  void* avutil = nullptr;
  void* avcodec = nullptr;
  void* avformat = nullptr;
  void* swscale = nullptr;
};

FfmpegLibrary g_library;
std::string g_error;

void load() {
  // No dlclose follows, so the pointers taken from these libraries stay valid.
  Handles h;
  struct Wanted {
    void** handle;
    const char* soname;
  };
  const Wanted wanted[] = {
      {&h.avutil, VREDE_SONAME("avutil", LIBAVUTIL_VERSION_MAJOR)},
      {&h.avcodec, VREDE_SONAME("avcodec", LIBAVCODEC_VERSION_MAJOR)},
      {&h.avformat, VREDE_SONAME("avformat", LIBAVFORMAT_VERSION_MAJOR)},
      {&h.swscale, VREDE_SONAME("swscale", LIBSWSCALE_VERSION_MAJOR)},
  };
  for (const Wanted& w : wanted) {
    *w.handle = open_shared_library(w.soname, "FFmpeg", g_error);
    if (!*w.handle) return;
  }
  FfmpegLibrary library;
// The list's first column picks the Handles field: X(avutil, av_opt_set) looks up "av_opt_set" in
// h.avutil.
#define VREDE_FFMPEG_LOOKUP(lib, name)                                                    \
  library.name = reinterpret_cast<decltype(&::name)>(dlsym(h.lib, #name));               \
  if (!library.name) {                                                                   \
    g_error = "FFmpeg's lib" #lib " has no " #name;                                      \
    return;                                                                              \
  }
  VREDE_FFMPEG_FUNCTIONS(VREDE_FFMPEG_LOOKUP)
#undef VREDE_FFMPEG_LOOKUP
  g_library = library;
}

}  // namespace

const FfmpegLibrary* ffmpeg_library(std::string& error) {
  static std::once_flag once;
  // Concurrent first callers wait here until load returns, so the reads below need no lock.
  std::call_once(once, load);
  if (!g_error.empty()) {
    error = g_error;
    return nullptr;
  }
  return &g_library;
}

}  // namespace host
