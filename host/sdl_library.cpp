#include "host/sdl_library.h"
#include "host/shared_library.h"

#include <dlfcn.h>

#include <mutex>

#define VREDE_STRING(x) #x
#define VREDE_SONAME(major) "libSDL2-" VREDE_STRING(major) ".0.so.0"

namespace host {

namespace {

std::once_flag g_once;
bool g_loaded = false;
std::string g_error;

// The library of the major version of the headers built against.
void load() {
  void* handle = open_shared_library(VREDE_SONAME(SDL_MAJOR_VERSION), "SDL", g_error);
  if (!handle) return;
  // All or none: a library without one of them leaves every pointer null.
#define VREDE_SDL_FIND(name)                                         \
  auto* found_##name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name)); \
  if (!found_##name) {                                               \
    g_error = "SDL's library has no " #name;                        \
    return;                                                          \
  }
  VREDE_SDL_FUNCTIONS(VREDE_SDL_FIND)
#undef VREDE_SDL_FIND
#define VREDE_SDL_SET(name) host::name = found_##name;
  VREDE_SDL_FUNCTIONS(VREDE_SDL_SET)
#undef VREDE_SDL_SET
  g_loaded = true;
}

}  // namespace

bool load_sdl(std::string& error) {
  std::call_once(g_once, load);
  if (!g_loaded) error = g_error;
  return g_loaded;
}

bool sdl_loaded() { return g_loaded; }

}  // namespace host
