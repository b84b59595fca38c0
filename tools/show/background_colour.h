#pragma once
// The colour a user names for the transparent parts of pictures.
#include <optional>
#include <string>

#include "tools/show/picture_source.h"

namespace tools {

// "black", "white", "grey" (or "gray"), or six hexadecimal digits as in
// "#1f3a60" (the "#" may be left out); nothing for any other text.
std::optional<BackgroundColour> parse_background_colour(const std::string& text);

}  // namespace tools
