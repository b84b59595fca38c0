#pragma once
// The picture libraries of the show tools, each loaded when it is first
// used instead of at start-up: the quantiser (libimagequant, with the OpenMP
// runtime it brings) when a picture is first reduced to the show's colours,
// the JPEG decoder when a JPEG is first read. The commands that do neither
// (render, import, the checks) load none of them.
#include <cstdio>

#include <jpeglib.h>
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

// Each JPEG decoder function that the reader calls (jpeg_create_decompress
// is a macro for jpeg_CreateDecompress).
#define VREDE_JPEG_FUNCTIONS(X) \
  X(jpeg_CreateDecompress)      \
  X(jpeg_destroy_decompress)    \
  X(jpeg_finish_decompress)     \
  X(jpeg_read_header)           \
  X(jpeg_read_scanlines)        \
  X(jpeg_start_decompress)      \
  X(jpeg_std_error)             \
  X(jpeg_stdio_src)

// Each of them by its own name inside `tools`, so that the calls read as the
// library's; null until its library has been loaded.
#define VREDE_PICTURE_POINTER(name) inline decltype(&::name) name = nullptr;
VREDE_LIQ_FUNCTIONS(VREDE_PICTURE_POINTER)
VREDE_JPEG_FUNCTIONS(VREDE_PICTURE_POINTER)
#undef VREDE_PICTURE_POINTER
// OpenMP's thread count, from the runtime that the quantiser brings.
inline void (*omp_set_num_threads)(int) = nullptr;

// Loads the library (once); false, with `error` saying why, where it cannot.
bool load_quantiser(std::string& error);
bool load_jpeg_decoder(std::string& error);

}  // namespace tools
