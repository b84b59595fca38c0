/*
 * Turns picture dots back into characters by exact comparison, so one differing dot gives another
 * character or '?'. overlay_text walks a fixed grid, packing each cell into glyph bytes through
 * lit for character to look up. sampled works apart from these, resizing a picture.
 */
#include "tests/host/overlay_text.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace host_test {

namespace {

bool lit(const host::RgbImage& image, int x, int y) {
  return image.rgb[(static_cast<std::size_t>(y) * image.width + x) * 3] > 200;
}

// The character whose glyph is these dots (printable ones first, as the list has).
char character(const std::array<std::uint8_t, host::ConsoleFont::kHeight>& dots, const host::ConsoleFont& font) {
  for (int c = 32; c < 127; ++c)
    if (font.glyphs[static_cast<std::size_t>(c)] == dots) return static_cast<char>(c);
  return '?';
}

}  // namespace

std::vector<std::string> overlay_text(const host::RgbImage& image, const host::ConsoleFont& font) {
  using host::ConsoleFont;
  // At 720 x 400 the cells are 16 x 32, so twelve rows fit below the 8-pixel margin.
  const int zoom = image.width >= 640 ? 2 : 1;
  const int cell_w = ConsoleFont::kWidth * zoom, cell_h = ConsoleFont::kHeight * zoom;
  std::vector<std::string> rows;
  for (int top = 4 * zoom; top + cell_h <= image.height; top += cell_h) {
    std::string row;
    for (int left = cell_w; left + cell_w <= image.width; left += cell_w) {
      std::array<std::uint8_t, ConsoleFont::kHeight> dots{};
      // Only the top left pixel of each zoomed dot is read; gx 0 sets 0x80.
      for (int gy = 0; gy < ConsoleFont::kHeight; ++gy)
        for (int gx = 0; gx < ConsoleFont::kWidth; ++gx)
          if (lit(image, left + gx * zoom, top + gy * zoom)) dots[static_cast<std::size_t>(gy)] |= 0x80 >> gx;
      row += character(dots, font);
    }
    // In an all-blank row npos + 1 wraps to 0, leaving an empty string that still holds its index.
    row.erase(row.find_last_not_of(' ') + 1);
    rows.push_back(row);
  }
  return rows;
}

host::RgbImage sampled(const host::RgbImage& image, int width, int height) {
  host::RgbImage out;
  out.width = width;
  out.height = height;
  out.rgb.resize(static_cast<std::size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    // From 800 rows to 400, y 0 takes row 1 and y 399 row 799.
    const int sy = static_cast<int>((y + 0.5) * image.height / height);
    for (int x = 0; x < width; ++x) {
      const int sx = static_cast<int>((x + 0.5) * image.width / width);
      for (int c = 0; c < 3; ++c)
        out.rgb[(static_cast<std::size_t>(y) * width + x) * 3 + c] =
            image.rgb[(static_cast<std::size_t>(sy) * image.width + sx) * 3 + c];
    }
  }
  return out;
}

}  // namespace host_test
