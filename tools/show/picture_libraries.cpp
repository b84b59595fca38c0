/*
 * Opens each picture library at run time and fills the function pointers that the tools call. A
 * load runs through a Loaded record under call_once, so concurrent first callers wait for one
 * attempt, and its outcome, success or failure, stands for the rest of the run.
 */
#include "tools/show/picture_libraries.h"

#include <dlfcn.h>

#include <mutex>

#include "host/shared_library.h"

#define VREDE_STRING(x) #x
// `major` is expanded before VREDE_STRING quotes it, so JPEG_LIB_VERSION becomes its number and
// not its own name.
#define VREDE_SONAME(name, major) "lib" name ".so." VREDE_STRING(major)

namespace tools {

namespace {

struct Loaded {
  std::once_flag once;
  // True only once the last function has been found; some pointers may be filled while it is still
  // false.
  bool done = false;
  std::string error;
};

// Looks `name` up in `handle` into `pointer`; false (with `error`) where it is not there.
template <typename Pointer>
bool find(void* handle, const char* name, Pointer& pointer, const char* owner, std::string& error) {
  pointer = reinterpret_cast<Pointer>(dlsym(handle, name));
  if (pointer) return true;
  error = owner;
  error += "'s library has no ";
  error += name;
  return false;
}

void load_liq(Loaded& loaded) {
  void* handle = host::open_shared_library(VREDE_SONAME("imagequant", 0), "the picture quantiser", loaded.error);
  if (!handle) return;
  bool all = true;
// After the first missing function `all` stays false and find is no longer called, so the error
// keeps that function's name.
#define VREDE_LIQ_FIND(name) all = all && find(handle, #name, tools::name, "the quantiser", loaded.error);
  VREDE_LIQ_FUNCTIONS(VREDE_LIQ_FIND)
#undef VREDE_LIQ_FIND
  all = all && find(handle, "omp_set_num_threads", tools::omp_set_num_threads, "the quantiser", loaded.error);
  loaded.done = all;
}

void load_jpeg(Loaded& loaded) {
  void* handle = host::open_shared_library(VREDE_SONAME("jpeg", JPEG_LIB_VERSION), "the JPEG reader", loaded.error);
  if (!handle) return;
  bool all = true;
#define VREDE_JPEG_FIND(name) all = all && find(handle, #name, tools::name, "the JPEG decoder", loaded.error);
  VREDE_JPEG_FUNCTIONS(VREDE_JPEG_FIND)
#undef VREDE_JPEG_FIND
  loaded.done = all;
}

bool load(Loaded& loaded, void (*how)(Loaded&), std::string& error) {
  std::call_once(loaded.once, how, loaded);
  if (!loaded.done) error = loaded.error;
  return loaded.done;
}

Loaded quantiser, jpeg_decoder;

}  // namespace

bool load_quantiser(std::string& error) { return load(quantiser, load_liq, error); }
bool load_jpeg_decoder(std::string& error) { return load(jpeg_decoder, load_jpeg, error); }

}  // namespace tools
