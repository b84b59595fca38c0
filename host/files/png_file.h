#pragma once
// PNG files for the whole project (libpng): RGB images (the show's
// snapshots, the contact sheet, the tests reading them back) and palette
// images (the picture tools). Every failure comes back as a message naming
// the file.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace host {

struct RgbImage {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;  // width x height x (red, green, blue), row by row from the top
  bool operator==(const RgbImage&) const = default;
};

struct PaletteImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;           // width x height indices, row by row from the top
  std::array<std::uint8_t, 768> palette8{};   // 256 x (red, green, blue); unused entries 0
  std::uint32_t colours = 0;                  // entries in use (the PNG's palette length)
};

// The widest and tallest picture read or written.
inline constexpr std::uint32_t kPngLargestSide = 65535;

// The largest picture a read takes. A file whose header says it is larger
// is refused before anything is made for its pixels, with `what` naming the
// limit: "FILE: 65535 x 65535 is larger than the show's 320 x 200 screen".
struct PngSizeLimit {
  std::uint32_t width = kPngLargestSide, height = kPngLargestSide;
  std::string what = "the largest picture read (65535 x 65535)";
  // The most pixels, width times height: what the decoded picture costs.
  std::uint64_t pixels = std::uint64_t{kPngLargestSide} * kPngLargestSide;

  bool holds(std::uint64_t w, std::uint64_t h) const { return w <= width && h <= height && w * h <= pixels; }
};

// Writes `image` as an 8-bit RGB PNG at `path` (the file is created or
// replaced). `name` is the file the messages name: the one the user asked
// for where `path` is a temporary one.
bool write_png(const std::filesystem::path& path, const std::string& name, const RgbImage& image,
               std::string& error);
bool write_png(const std::filesystem::path& path, const RgbImage& image, std::string& error);
// Reads any PNG as 8-bit RGB (palette and grey images expanded, 16-bit
// samples cut to 8, alpha dropped). Text, colour profiles and other
// metadata are skipped unread.
bool read_png(const std::filesystem::path& path, RgbImage& image, std::string& error,
              const PngSizeLimit& limit = {});

// Reads a PNG. A palette PNG keeps its indices and palette; any other PNG
// (grey or RGB, alpha ignored) gets a palette of its distinct colours in the
// order they first appear, and is refused when it has more than 256.
bool read_palette_png(const std::filesystem::path& path, PaletteImage& image, std::string& error,
                      const PngSizeLimit& limit = {});
// Writes an 8-bit palette PNG with `colours` palette entries (all 256 when 0),
// to a temporary name and then renamed, so that a failure leaves nothing.
bool write_palette_png(const std::filesystem::path& path, const PaletteImage& image, std::string& error);

}  // namespace host
