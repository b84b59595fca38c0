#pragma once
// An 8 x 16 console font read from a PSF file (version 1 or 2, gzip-compressed
// or not) with its Unicode table, and the glyph each code page 437 byte shows.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace host {

struct ConsoleFont {
  static constexpr int kWidth = 8, kHeight = 16;
  // 16 rows of 8 dots for each code page 437 byte, bit 7 the leftmost dot.
  std::array<std::array<std::uint8_t, kHeight>, 256> glyphs{};
  std::array<bool, 256> present{};  // the font has the byte's character
  std::filesystem::path source;
};

// The fonts tried when none is named, in order: Debian's VGA-style console
// fonts with Unicode tables.
std::vector<std::filesystem::path> default_font_paths();
// Fonts of the same VGA design that complete the first one's code page 437
// repertoire (Uni2 lacks the card suits, smileys, shades and half blocks).
std::vector<std::filesystem::path> completing_font_paths();

// Reads an 8 x 16 PSF font and maps code page 437 through its Unicode table
// (a byte whose character the font lacks shows as a blank). False with a
// message naming the file when it cannot be read or is not such a font.
bool load_console_font(const std::filesystem::path& path, ConsoleFont& font, std::string& error);
// The first of default_font_paths() that loads, its missing characters taken
// from completing_font_paths(); false with a message (listing what was tried
// and the package to install) when none loads.
bool load_default_console_font(ConsoleFont& font, std::string& error);

}  // namespace host
