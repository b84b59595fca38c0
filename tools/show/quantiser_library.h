#pragma once
// libimagequant, loaded when a picture is first reduced to the show's
// colours instead of at start-up: the commands that reduce none (render,
// import, the checks) load neither it nor the OpenMP runtime it brings.
#include <libimagequant.h>

#include <string>

namespace tools {

// Each quantiser function that the picture reduction calls.
#define VREDE_LIQ_FUNCTIONS(X)     \
  X(liq_attr_create)               \
  X(liq_attr_destroy)              \
  X(liq_get_palette)               \
  X(liq_histogram_add_fixed_color) \
  X(liq_histogram_add_image)       \
  X(liq_histogram_create)          \
  X(liq_histogram_destroy)         \
  X(liq_histogram_quantize)        \
  X(liq_image_add_fixed_color)     \
  X(liq_image_create_rgba)         \
  X(liq_image_destroy)             \
  X(liq_image_quantize)            \
  X(liq_result_destroy)            \
  X(liq_set_dithering_level)       \
  X(liq_set_max_colors)            \
  X(liq_set_min_posterization)     \
  X(liq_set_speed)                 \
  X(liq_write_remapped_image)

// Each of them by its own name inside `tools`, so that the calls read as the
// library's; null until the library has been loaded.
#define VREDE_LIQ_POINTER(name) inline decltype(&::name) name = nullptr;
VREDE_LIQ_FUNCTIONS(VREDE_LIQ_POINTER)
#undef VREDE_LIQ_POINTER
// OpenMP's thread count, from the runtime that the quantiser brings.
inline void (*omp_set_num_threads)(int) = nullptr;

// Loads the library (once); false, with `error` saying why, where it cannot.
bool load_quantiser(std::string& error);

}  // namespace tools
