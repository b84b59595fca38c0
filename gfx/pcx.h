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
// How many pictures have been decoded from their files (the ones given from
// kept pixels not counted).
std::uint64_t pcx_decodes();
// Reads the 256-colour palette, as 6-bit DAC values.
void pcx_load_palette(const char* name, Palette& palette);

}  // namespace gfx
