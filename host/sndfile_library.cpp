/*
 * Binds libsndfile's functions at run time, at most once per process. load_sndfile runs load under
 * a once flag and the outcome stays in g_loaded and g_error, so a failed load is not tried again.
 */
#include "host/sndfile_library.h"

#include <dlfcn.h>

#include <mutex>

namespace host {

namespace {

constexpr const char* kSoname = "libsndfile.so.1";

std::once_flag g_once;
bool g_loaded = false;
std::string g_error;

void load() {
  // The handle is not kept and never closed, since the function pointers taken from it have to
  // stay valid until the process ends.
  void* handle = dlopen(kSoname, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    g_error = std::string("cannot load libsndfile's ") + kSoname + (why ? std::string(" (") + why + ")" : "");
    return;
  }
  // All or none: a library without one of them leaves every pointer null.
#define VREDE_SNDFILE_FIND(name)                                                    \
  auto* found_##name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name)); \
  if (!found_##name) {                                                            \
    g_error = "libsndfile's library has no " #name;                              \
    return;                                                                       \
  }
  VREDE_SNDFILE_FUNCTIONS(VREDE_SNDFILE_FIND)
#undef VREDE_SNDFILE_FIND
#define VREDE_SNDFILE_SET(name) host::name = found_##name;
  VREDE_SNDFILE_FUNCTIONS(VREDE_SNDFILE_SET)
#undef VREDE_SNDFILE_SET
  g_loaded = true;
}

}  // namespace

bool load_sndfile(std::string& error) {
  std::call_once(g_once, load);
  if (!g_loaded) error = g_error;
  return g_loaded;
}

}  // namespace host
