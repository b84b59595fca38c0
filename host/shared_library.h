#pragma once

#include <string>

namespace host {

// The shared library `soname`, opened at run time (a device or codec library
// that only some runs need). If it cannot be opened: null, and `error` says
// "cannot load OWNER's SONAME (the loader's reason)".
void* open_shared_library(const char* soname, const char* owner, std::string& error);

}  // namespace host
