#pragma once
// libxmp, opened when a song of another format is first read instead of at
// start-up: the commands that never read one (render, the picture commands,
// the XM import itself) do not load it.
#include <xmp.h>

#include <string>

namespace tracker {

// Each libxmp function that the reader calls.
#define VREDE_XMP_FUNCTIONS(X)  \
  X(xmp_create_context)         \
  X(xmp_free_context)           \
  X(xmp_get_module_info)        \
  X(xmp_get_player)             \
  X(xmp_load_module_from_memory) \
  X(xmp_release_module)         \
  X(xmp_test_module_from_memory)

struct XmpLibrary {
#define VREDE_XMP_POINTER(name) decltype(&::name) name = nullptr;
  VREDE_XMP_FUNCTIONS(VREDE_XMP_POINTER)
#undef VREDE_XMP_POINTER
};

// The library's functions, opened at the first call (once); null where it
// cannot be opened, with `error` saying why.
const XmpLibrary* xmp_library(std::string& error);

}  // namespace tracker
