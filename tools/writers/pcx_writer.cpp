// The PCX encoder: a 128-byte header, each row run-length encoded on its
// own, then the 256-colour palette block.
#include "tools/writers/pcx_writer.h"

#include "host/files/pending_file.h"

namespace tools {

namespace {

constexpr std::size_t kHeaderBytes = 128;
constexpr std::uint8_t kCountByte = 0xC0;
constexpr std::uint32_t kLongestRun = 63;
constexpr std::uint8_t kPaletteMarker = 0x0C;

void put16(std::vector<std::uint8_t>& out, std::size_t offset, std::uint16_t value) {
  out[offset] = static_cast<std::uint8_t>(value);
  out[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

// One row: runs of up to 63 equal bytes become a count byte and the value;
// a single byte below 0xC0 stands for itself. Runs end at the row's end, as
// PCX readers that decode row by row expect.
void encode_row(std::vector<std::uint8_t>& out, const std::uint8_t* row, std::uint32_t width) {
  std::uint32_t x = 0;
  while (x < width) {
    const std::uint8_t value = row[x];
    std::uint32_t run = 1;
    while (x + run < width && run < kLongestRun && row[x + run] == value) ++run;
    if (run > 1 || (value & kCountByte) == kCountByte) out.push_back(static_cast<std::uint8_t>(kCountByte | run));
    out.push_back(value);
    x += run;
  }
}

}  // namespace

std::vector<std::uint8_t> pcx_encode(std::uint16_t width, std::uint16_t height, const std::uint8_t* pixels,
                                     const std::array<std::uint8_t, 768>& palette8) {
  std::vector<std::uint8_t> out(kHeaderBytes, 0);
  out[0] = 10;  // ZSoft
  out[1] = 5;   // version 3.0 and later: 256-colour palette at the end
  out[2] = 1;   // run-length encoding
  out[3] = 8;   // bits per pixel per plane
  put16(out, 4, 0);                                     // Xmin
  put16(out, 6, 0);                                     // Ymin
  put16(out, 8, static_cast<std::uint16_t>(width - 1));   // Xmax (width 0 gives -1)
  put16(out, 10, static_cast<std::uint16_t>(height - 1)); // Ymax
  put16(out, 12, 72);                                   // horizontal resolution, dots per inch
  put16(out, 14, 72);                                   // vertical resolution
  out[65] = 1;                                          // planes
  put16(out, 66, width);                                // bytes per line
  put16(out, 68, 1);                                    // palette info: colour
  for (std::uint32_t y = 0; y < height; ++y) encode_row(out, pixels + static_cast<std::size_t>(y) * width, width);
  out.push_back(kPaletteMarker);
  out.insert(out.end(), palette8.begin(), palette8.end());
  return out;
}

bool pcx_write_file(const std::filesystem::path& path, std::uint16_t width, std::uint16_t height,
                    const std::uint8_t* pixels, const std::array<std::uint8_t, 768>& palette8, std::string& error) {
  return host::write_complete_file(path, pcx_encode(width, height, pixels, palette8), error);
}

}  // namespace tools
