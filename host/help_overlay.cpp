/*
 * Darkens a box in the top left corner of the image, then sets the key list over it glyph by
 * glyph, writing straight into the RGB bytes. Nothing is kept between calls, and a second call on
 * the same image would darken the box again (255 to 51 to 10), so the caller passes a fresh copy
 * of the picture.
 */
#include "host/help_overlay.h"

#include <algorithm>
#include <cstring>

namespace host {

namespace {
constexpr const char* kLines[] = {
    "Player keys",
    "",
    "P, Pause     pause / go on",
    "Left, Right  10 s back / on",
    "PgUp, PgDn   scene back / on",
    "Home         from the start",
    "F12          save the screen",
    "+, -         volume",
    "F11          fullscreen",
    "H, F1        this list",
    "Ctrl+C       quit",
};
// The cue editor's keys, on the last row that fits the 200 rows of the
// graphics screen (and the 400 of the text screen, at twice the size).
constexpr const char* kCueLine = "C, B, S      cue here / back / save";
constexpr int kColumns = 30;
// Exactly the length of kCueLine; the drawing loop cuts off text beyond the column count, so a
// longer line needs a larger number.
constexpr int kCueColumns = 35;
}  // namespace

void draw_help_overlay(RgbImage& image, const ConsoleFont& font, bool cue_keys) {
  const int zoom = image.width >= 640 ? 2 : 1;
  const int rows = static_cast<int>(std::size(kLines)) + (cue_keys ? 1 : 0);
  const int columns = cue_keys ? kCueColumns : kColumns;
  // One blank column on each side of the text, clipped so that the darkening stays inside a small
  // image.
  const int box_w = std::min(image.width, (columns + 2) * ConsoleFont::kWidth * zoom);
  const int box_h = std::min(image.height, (rows * ConsoleFont::kHeight + 8) * zoom);
  for (int y = 0; y < box_h; ++y)
    for (int x = 0; x < box_w; ++x) {
      std::uint8_t* p = &image.rgb[(static_cast<std::size_t>(y) * image.width + x) * 3];
      for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>(p[c] / 5);
    }
  for (int row = 0; row < rows; ++row) {
    const char* text = row < static_cast<int>(std::size(kLines)) ? kLines[row] : kCueLine;
    for (int col = 0; text[col] && col < columns; ++col) {
      // The cast keeps a character above 127 from becoming a negative index.
      const auto& glyph = font.glyphs[static_cast<unsigned char>(text[col])];
      for (int gy = 0; gy < ConsoleFont::kHeight * zoom; ++gy) {
        // The 4 is the top half of the 8 spare rows in box_h.
        const int y = (4 + row * ConsoleFont::kHeight) * zoom + gy;
        if (y >= image.height) break;
        for (int gx = 0; gx < ConsoleFont::kWidth * zoom; ++gx) {
          const int x = (col + 1) * ConsoleFont::kWidth * zoom + gx;
          if (x >= image.width) break;
          // At zoom 2, gy 6 and 7 both read glyph row 3; the highest bit is the leftmost pixel.
          if (!(glyph[gy / zoom] & (0x80 >> (gx / zoom)))) continue;
          std::uint8_t* p = &image.rgb[(static_cast<std::size_t>(y) * image.width + x) * 3];
          p[0] = p[1] = p[2] = row == 0 ? 255 : 220;
        }
      }
    }
  }
}

}  // namespace host
