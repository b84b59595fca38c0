#include "host/frame_image.h"

#include <cstring>

namespace host {

namespace {

// The attribute controller's palette registers after the BIOS sets mode 3:
// the sixteen text colours as DAC entries.
constexpr std::uint8_t kAttributePalette[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                                0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
constexpr int kCursorFirstLine = 13, kCursorLastLine = 14;
// The cursor is on for 8 frames and off for 8; blinking characters for 16 and 16.
constexpr std::uint64_t kCursorBlinkFrames = 8, kCharacterBlinkFrames = 16;

void draw_mode13(const platform::Frame& frame, RgbImage& image) {
  image.width = platform::Vga::kWidth;
  image.height = platform::Vga::kHeight;
  image.rgb.resize(static_cast<std::size_t>(image.width) * image.height * 3);
  // Each colour padded to four bytes, so that a pixel is one four-byte copy
  // whose fourth byte the next pixel overwrites; the last pixel takes three.
  std::uint8_t colours[256][4] = {};
  for (int i = 0; i < 256; ++i)
    for (int k = 0; k < 3; ++k) colours[i][k] = dac_to_8bit(frame.dac[3 * i + k]);
  std::uint8_t* out = image.rgb.data();
  const int last = image.width * image.height - 1;
  for (int i = 0; i < last; ++i, out += 3) std::memcpy(out, colours[frame.pixels[i]], 4);
  std::memcpy(out, colours[frame.pixels[last]], 3);
}

void draw_text(const platform::Frame& frame, const ConsoleFont& font, RgbImage& image) {
  image.width = kTextWidth;
  image.height = kTextHeight;
  image.rgb.resize(static_cast<std::size_t>(image.width) * image.height * 3);
  std::uint8_t colours[16][3];
  for (int i = 0; i < 16; ++i)
    for (int k = 0; k < 3; ++k) colours[i][k] = dac_to_8bit(frame.dac[3 * kAttributePalette[i] + k]);
  bool cursor_on = (frame.number / kCursorBlinkFrames) % 2 == 0;
  bool blink_on = (frame.number / kCharacterBlinkFrames) % 2 == 0;

  for (int row = 0; row < platform::Vga::kTextRows; ++row) {
    for (int column = 0; column < platform::Vga::kTextColumns; ++column) {
      const std::uint8_t* cell = frame.text + 2 * (row * platform::Vga::kTextColumns + column);
      std::uint8_t character = cell[0], attribute = cell[1];
      const std::uint8_t* fg = colours[attribute & 0x0F];
      const std::uint8_t* bg = colours[(attribute >> 4) & 0x07];
      bool hidden = (attribute & 0x80) && !blink_on;
      bool cursor_cell = cursor_on && row == frame.cursor_row && column == frame.cursor_column;
      // The line-drawing characters carry their eighth dot into the ninth.
      bool line_graphics = character >= 0xC0 && character <= 0xDF;
      const auto& glyph = font.glyphs[character];
      for (int line = 0; line < ConsoleFont::kHeight; ++line) {
        std::uint8_t bits = hidden ? 0 : glyph[static_cast<std::size_t>(line)];
        std::uint16_t dots = static_cast<std::uint16_t>(bits << 1);
        if (line_graphics && (bits & 1)) dots |= 1;
        if (cursor_cell && line >= kCursorFirstLine && line <= kCursorLastLine) dots = 0x1FF;
        std::uint8_t* out = image.rgb.data() +
                            (static_cast<std::size_t>(row * ConsoleFont::kHeight + line) * image.width +
                             static_cast<std::size_t>(column * kTextCellWidth)) * 3;
        for (int x = 0; x < kTextCellWidth; ++x) {
          const std::uint8_t* c = (dots & (0x100 >> x)) ? fg : bg;
          *out++ = c[0];
          *out++ = c[1];
          *out++ = c[2];
        }
      }
    }
  }
}

}  // namespace

void frame_image(const platform::Frame& frame, const ConsoleFont& font, RgbImage& image) {
  if (frame.mode == 0x13)
    draw_mode13(frame, image);
  else
    draw_text(frame, font, image);
}

RgbImage frame_image(const platform::Frame& frame, const ConsoleFont& font) {
  RgbImage image;
  frame_image(frame, font, image);
  return image;
}

}  // namespace host
