/*
 * Loads libsoxr at run time and builds resamplers through the function pointers found in it.
 * create_soxr_resampler gets its table from soxr_library, whose first call runs open_soxr. A
 * failure to load, to find a function or to create a resampler is thrown as std::runtime_error.
 */
#include "libvrede/soxr_library.h"

#include <dlfcn.h>

#include <stdexcept>
#include <string>

namespace vrede {

namespace {

constexpr const char* kSoname = "libsoxr.so.0";

SoxrLibrary open_soxr() {
  // RTLD_NOW resolves the library's undefined functions here, so that an unusable one fails at
  // opening and not in the middle of a song.
  void* handle = dlopen(kSoname, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    // dlerror clears its message when read, so it is called once and the pointer kept.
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
  // If open_soxr throws, the static stays uninitialised and the next call tries again.
  static const SoxrLibrary library = open_soxr();
  return library;
}

soxr_t create_soxr_resampler(double input_rate, double output_rate) {
  const SoxrLibrary& soxr = soxr_library();
  soxr_io_spec_t io = soxr.soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
  io.flags |= SOXR_NO_DITHER;
  soxr_quality_spec_t quality = soxr.soxr_quality_spec(SOXR_HQ, 0);
  soxr_runtime_spec_t runtime = soxr.soxr_runtime_spec(1);
  soxr_error_t e = nullptr;
  soxr_t resampler = soxr.soxr_create(input_rate, output_rate, 2, &e, &io, &quality, &runtime);
  if (e) throw std::runtime_error(std::string("audio resampler: ") + e);
  return resampler;
}

}  // namespace vrede
