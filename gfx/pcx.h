#pragma once
// The 256-colour PCX reader: picture size, pixels and palette.
#include <cstdint>

#include "gfx/palette.h"
#include "gfx/screen.h"

namespace gfx {

// 4 + width x height of the file's header.
std::uint32_t pcx_picture_size(const char* name);
// Decodes the pixels into `picture`, a block of `capacity` bytes; 1. A file
// unchanged since it was last decoded gives the pixels kept from then.
std::uint32_t pcx_load_picture(const char* name, Picture* picture, std::uint32_t capacity);
// The same load for a caller that keeps one picture block and writes it only
// through this function: `held` is the file version the block holds (0 for
// none), and becomes the one it holds now (0 when the file has none). A file
// that is the version held already is opened and checked as ever, but its
// pixels are not copied again (the scene script loads the picture on screen
// at every retrace).
std::uint32_t pcx_reload_picture(const char* name, Picture* picture, std::uint32_t capacity, std::uint64_t& held);
// How many pictures have been decoded from their files (the ones given from
// kept pixels not counted).
std::uint64_t pcx_decodes();
// Reads the 256-colour palette, as 6-bit DAC values.
void pcx_load_palette(const char* name, Palette& palette);

}  // namespace gfx
