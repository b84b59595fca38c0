#pragma once
// The generator's own bitmap font: 5 x 7 glyphs for capitals, digits and a
// little punctuation, drawn at any whole-number scale.
#include <cstdint>
#include <string_view>

#include "tools/synthesis/picture_canvas.h"

namespace tools {

constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;

// The 7 rows of a glyph, bit 4 the leftmost column ('&' is a heart); all zero for characters
// the font lacks (lower case is drawn as upper case).
const std::uint8_t* glyph_rows(char ch);

struct TextStyle {
  int scale = 1;           // each font pixel becomes scale x scale pixels
  int spacing = 1;         // font pixels between glyphs
  std::uint8_t colour = 15;
  int shadow = -1;         // colour of a shadow one font pixel down-right, -1 = none
  int outline = -1;        // colour of a one-pixel outline, -1 = none
  // When set, the colour of a pixel is colour + (row within the text) *
  // gradient_steps / text height: a vertical gradient over a palette ramp.
  int gradient_steps = 0;
};

// Width in pixels of a line of text.
int text_width(std::string_view text, const TextStyle& style);
int text_height(const TextStyle& style);
// Draws a line of text with its top-left corner at (x, y).
void draw_text(Canvas& c, int x, int y, std::string_view text, const TextStyle& style);
// Draws it centred horizontally on the canvas.
void draw_text_centred(Canvas& c, int y, std::string_view text, const TextStyle& style);

}  // namespace tools
