#include "tools/tracker/xmp_library.h"

#include <dlfcn.h>

namespace tracker {

namespace {

constexpr const char* kSoname = "libxmp.so.4";

struct Opened {
  XmpLibrary library;
  std::string error;  // empty where it opened
};

Opened open_xmp() {
  Opened opened;
  void* handle = dlopen(kSoname, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    // Appended piece by piece (GCC 12 reports a false array bound on a chain of +).
    opened.error = "cannot load ";
    opened.error += kSoname;
    if (why) {
      opened.error += " (";
      opened.error += why;
      opened.error += ")";
    }
    return opened;
  }
  bool complete = true;
#define VREDE_XMP_FIND(name)                                                               \
  opened.library.name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name)); \
  complete = complete && opened.library.name != nullptr;
  VREDE_XMP_FUNCTIONS(VREDE_XMP_FIND)
#undef VREDE_XMP_FIND
  if (!complete) {
    opened.error = kSoname;
    opened.error += " lacks a function the reader needs";
  }
  return opened;  // the handle stays open for the process's life
}

}  // namespace

const XmpLibrary* xmp_library(std::string& error) {
  static const Opened opened = open_xmp();
  error = opened.error;
  return opened.error.empty() ? &opened.library : nullptr;
}

}  // namespace tracker
