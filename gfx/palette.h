#pragma once
// Palette operations on the DAC and the retrace-timed 64-step fade.
#include <array>
#include <cstdint>

namespace gfx {

// 256 entries of red, green, blue; 6-bit DAC values, moved with 8-bit
// wrap-around by fades.
using Palette = std::array<std::uint8_t, 768>;

void palette_set(const Palette& palette);
void palette_set_clamped(const Palette& palette);
void palette_fill(std::uint8_t red, std::uint8_t green, std::uint8_t blue);
void palette_add_rgb(Palette& palette, std::uint8_t red, std::uint8_t green, std::uint8_t blue);
void palette_fade(Palette& palette, std::uint8_t step);
// Returns at the start of the next vertical retrace.
void wait_retrace();

// How the clamped write shows a palette byte: 0..63 as itself, 64..127 as
// 63, 128..255 (negative) as 0.
constexpr std::uint8_t clamp_dac(std::uint8_t b) {
  return static_cast<std::int8_t>(b) < 0 ? 0 : (b > 63 ? 63 : b);
}

}  // namespace gfx
