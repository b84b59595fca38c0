#include "libvrede/soxr_library.h"

#include <dlfcn.h>

#include <stdexcept>
#include <string>

namespace vrede {

namespace {

constexpr const char* kSoname = "libsoxr.so.0";

SoxrLibrary open_soxr() {
  void* handle = dlopen(kSoname, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    throw std::runtime_error(std::string("audio resampler: cannot load ") + kSoname + (why ? std::string(" (") + why + ")" : ""));
  }
  SoxrLibrary library;
  bool complete = true;
#define VREDE_SOXR_FIND(name)                                                     \
  library.name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name)); \
  complete = complete && library.name != nullptr;
  VREDE_SOXR_FUNCTIONS(VREDE_SOXR_FIND)
#undef VREDE_SOXR_FIND
  if (!complete) throw std::runtime_error(std::string("audio resampler: ") + kSoname + " lacks a function it needs");
  return library;  // the handle stays open for the process's life
}

}  // namespace

const SoxrLibrary& soxr_library() {
  static const SoxrLibrary library = open_soxr();
  return library;
}

}  // namespace vrede
