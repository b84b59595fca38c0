/*
 * Turns a colour typed by a user into three bytes, tried first as a lower-cased name and then as
 * hexadecimal digits, with nothing returned when neither fits.
 */
#include "tools/show/background_colour.h"

#include <cctype>

namespace tools {

std::optional<BackgroundColour> parse_background_colour(const std::string& text) {
  std::string name;
  for (char c : text) name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (name == "black") return BackgroundColour{0, 0, 0};
  if (name == "white") return BackgroundColour{255, 255, 255};
  if (name == "grey" || name == "gray") return BackgroundColour{128, 128, 128};
  if (!name.empty() && name[0] == '#') name.erase(0, 1);
  if (name.size() != 6) return std::nullopt;
  BackgroundColour colour{};
  for (std::size_t i = 0; i < 6; ++i) {
    const char c = name[i];
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : c - 'a' + 10;
    // Two digits share a component, the high one first: for "1f" the byte goes from 1 to 1 * 16 +
    // 15 = 31.
    colour[i / 2] = static_cast<std::uint8_t>(colour[i / 2] * 16 + digit);
  }
  return colour;
}

}  // namespace tools
