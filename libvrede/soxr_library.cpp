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
    // Appended piece by piece (GCC 12 reports a false array bound on a chain of +).
    std::string error = "audio resampler: cannot load ";
    error += kSoname;
    if (why) {
      error += " (";
      error += why;
      error += ")";
    }
    throw std::runtime_error(error);
  }
  SoxrLibrary library;
  bool complete = true;
#define VREDE_SOXR_FIND(name)                                                     \
  library.name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name)); \
  complete = complete && library.name != nullptr;
  VREDE_SOXR_FUNCTIONS(VREDE_SOXR_FIND)
#undef VREDE_SOXR_FIND
  if (!complete) {
    std::string error = "audio resampler: ";
    error += kSoname;
    error += " lacks a function it needs";
    throw std::runtime_error(error);
  }
  return library;  // the handle stays open for the process's life
}

}  // namespace

const SoxrLibrary& soxr_library() {
  static const SoxrLibrary library = open_soxr();
  return library;
}

}  // namespace vrede
