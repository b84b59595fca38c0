/*
 * Opens a library with its symbols resolved at once and kept out of the global scope, and words
 * the message when that fails.
 */
#include "host/shared_library.h"

#include <dlfcn.h>

namespace host {

void* open_shared_library(const char* soname, const char* owner, std::string& error) {
  void* handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    error = "cannot load ";
    error += owner;
    error += "'s ";
    error += soname;
    if (why) {
      error += " (";
      error += why;
      error += ")";
    }
  }
  return handle;
}

}  // namespace host
