#pragma once
// PNG files of palette images (one byte per pixel, a palette of up to 256
// 8-bit colours), for the picture tools.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tools {

struct PaletteImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;           // width x height indices, row by row from the top
  std::array<std::uint8_t, 768> palette8{};   // 256 x (red, green, blue); unused entries 0
  std::uint32_t colours = 0;                  // entries in use (the PNG's palette length)
};

// Reads a PNG. A palette PNG keeps its indices and palette; any other PNG
// (grey or RGB, alpha ignored) gets a palette of its distinct colours in the
// order they first appear, and is refused when it has more than 256. False
// with a message naming the file on failure.
bool png_read_palette_image(const std::filesystem::path& path, PaletteImage& image, std::string& error);
// Writes an 8-bit palette PNG with `colours` palette entries (all 256 when 0),
// to a temporary name and then renamed. False with a message on failure.
bool png_write_palette_image(const std::filesystem::path& path, const PaletteImage& image, std::string& error);

}  // namespace tools
