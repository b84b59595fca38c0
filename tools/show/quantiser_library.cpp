/*
 * Binds the quantiser's functions at run time. The first load_quantiser call opens the library and
 * fills the header's function pointers under a once flag, and the outcome, success or error text,
 * also answers later calls without another try.
 */
#include "tools/show/quantiser_library.h"

#include <dlfcn.h>

#include <mutex>

#include "host/shared_library.h"

namespace tools {

namespace {

std::once_flag g_once;
bool g_loaded = false;
std::string g_error;

// Looks `name` up in `handle` into `pointer`; false (with the error) where it is not there.
template <typename Pointer>
bool find(void* handle, const char* name, Pointer& pointer) {
  pointer = reinterpret_cast<Pointer>(dlsym(handle, name));
  if (pointer) return true;
  g_error = "the quantiser's library has no ";
  g_error += name;
  return false;
}

void load() {
  void* handle = host::open_shared_library("libimagequant.so.0", "the picture quantiser", g_error);
  if (!handle) return;
  // The && stops at the first name not found, so g_error keeps that name and the pointers after it
  // stay null.
  bool all = true;
#define VREDE_LIQ_FIND(name) all = all && find(handle, #name, tools::name);
  VREDE_LIQ_FUNCTIONS(VREDE_LIQ_FIND)
#undef VREDE_LIQ_FIND
  g_loaded = all && find(handle, "omp_set_num_threads", tools::omp_set_num_threads);
}

}  // namespace

bool load_quantiser(std::string& error) {
  std::call_once(g_once, load);
  if (!g_loaded) error = g_error;
  return g_loaded;
}

}  // namespace tools
