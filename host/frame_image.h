#pragma once
// A frame of the emulated VGA as RGB pixels at the mode's own resolution:
// 320 x 200 in mode 13h (each pixel's DAC colour), 720 x 400 in text mode
// (80 x 25 cells of 9 x 16 dots drawn with the console font).
#include <cstdint>
#include <vector>

#include "host/console_font.h"
#include "host/files/png_file.h"
#include "platform/vga.h"

namespace host {

constexpr int kTextCellWidth = 9;  // the VGA's 9-dot text cells
constexpr int kTextWidth = platform::Vga::kTextColumns * kTextCellWidth;       // 720
constexpr int kTextHeight = platform::Vga::kTextRows * ConsoleFont::kHeight;   // 400

// A 6-bit DAC component as an 8-bit one (63 becomes 255).
constexpr std::uint8_t dac_to_8bit(std::uint8_t v) {
  return static_cast<std::uint8_t>((v << 2) | (v >> 4));
}

// Draws `frame` into `image` (resized as needed). In text mode the attribute
// byte gives the foreground (low 4 bits) and background (bits 4..6) through the
// attribute controller's default palette into the DAC; bit 7 blinks the
// character, and the cursor (scan lines 13 and 14 of its cell) blinks, both
// timed by the frame number as the VGA times them.
void frame_image(const platform::Frame& frame, const ConsoleFont& font, RgbImage& image);
RgbImage frame_image(const platform::Frame& frame, const ConsoleFont& font);

}  // namespace host
