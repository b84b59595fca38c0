#pragma once
// Reducing RGB pictures to the show's 256 colours with libimagequant: one
// palette built from several pictures, and pictures remapped onto a given
// palette, with or without dithering. Palettes are 8-bit components on the
// 64 steps of the VGA's 6-bit DAC, so what the file says is what is shown.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "host/files/png_file.h"

namespace tools {

using Palette8 = std::array<std::uint8_t, 768>;

// One palette for all of `pictures`, entry 0 black. False with a message.
bool build_shared_palette(const std::vector<host::RgbImage>& pictures, Palette8& palette, std::string& error);

// `picture` as indices into `palette` (all 256 entries used as they stand),
// dithered when `dither`. False with a message.
bool remap_picture(const host::RgbImage& picture, const Palette8& palette, bool dither,
                   std::vector<std::uint8_t>& indices, std::string& error);

// An 8-bit component as the DAC shows it: its 6-bit value scaled back to 8 bits.
constexpr std::uint8_t shown_component(std::uint8_t v) {
  const unsigned dac = v >> 2;
  return static_cast<std::uint8_t>(dac << 2 | dac >> 4);
}

}  // namespace tools
