/*
 * Draws text onto a Canvas from glyphs spelled out as strings. On first use the strings are packed
 * into a 256-entry table of row bitmasks indexed by character byte, and glyph_rows reads that
 * table. draw_text paints its layers back to front, outline, shadow and then the face, all through
 * one pixel routine that differs only in offset and colour. The measuring functions use the same
 * scale and spacing as the pen, so centring agrees with what is drawn.
 */
#include "tools/synthesis/font_bitmap.h"

#include <array>

namespace tools {
namespace {

// Rows run from top to bottom. Each string needs at least kGlyphWidth characters, because the
// packing loop reads that many columns without looking at the length.
struct Glyph {
  char ch;
  const char* rows[kGlyphHeight];
};

// '#' marks a set pixel.
constexpr Glyph kGlyphs[] = {
    {'A', {" ### ", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
    {'B', {"#### ", "#   #", "#   #", "#### ", "#   #", "#   #", "#### "}},
    {'C', {" ### ", "#   #", "#    ", "#    ", "#    ", "#   #", " ### "}},
    {'D', {"#### ", "#   #", "#   #", "#   #", "#   #", "#   #", "#### "}},
    {'E', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#####"}},
    {'F', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#    "}},
    {'G', {" ### ", "#   #", "#    ", "# ###", "#   #", "#   #", " ####"}},
    {'H', {"#   #", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
    {'I', {" ### ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
    {'J', {"  ###", "   # ", "   # ", "   # ", "   # ", "#  # ", " ##  "}},
    {'K', {"#   #", "#  # ", "# #  ", "##   ", "# #  ", "#  # ", "#   #"}},
    {'L', {"#    ", "#    ", "#    ", "#    ", "#    ", "#    ", "#####"}},
    {'M', {"#   #", "## ##", "# # #", "# # #", "#   #", "#   #", "#   #"}},
    {'N', {"#   #", "#   #", "##  #", "# # #", "#  ##", "#   #", "#   #"}},
    {'O', {" ### ", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
    {'P', {"#### ", "#   #", "#   #", "#### ", "#    ", "#    ", "#    "}},
    {'Q', {" ### ", "#   #", "#   #", "#   #", "# # #", "#  # ", " ## #"}},
    {'R', {"#### ", "#   #", "#   #", "#### ", "# #  ", "#  # ", "#   #"}},
    {'S', {" ####", "#    ", "#    ", " ### ", "    #", "    #", "#### "}},
    {'T', {"#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  "}},
    {'U', {"#   #", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
    {'V', {"#   #", "#   #", "#   #", "#   #", "#   #", " # # ", "  #  "}},
    {'W', {"#   #", "#   #", "#   #", "# # #", "# # #", "# # #", " # # "}},
    {'X', {"#   #", "#   #", " # # ", "  #  ", " # # ", "#   #", "#   #"}},
    {'Y', {"#   #", "#   #", " # # ", "  #  ", "  #  ", "  #  ", "  #  "}},
    {'Z', {"#####", "    #", "   # ", "  #  ", " #   ", "#    ", "#####"}},
    {'0', {" ### ", "#   #", "#  ##", "# # #", "##  #", "#   #", " ### "}},
    {'1', {"  #  ", " ##  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
    {'2', {" ### ", "#   #", "    #", "   # ", "  #  ", " #   ", "#####"}},
    {'3', {"#####", "   # ", "  #  ", "   # ", "    #", "#   #", " ### "}},
    {'4', {"   # ", "  ## ", " # # ", "#  # ", "#####", "   # ", "   # "}},
    {'5', {"#####", "#    ", "#### ", "    #", "    #", "#   #", " ### "}},
    {'6', {"  ## ", " #   ", "#    ", "#### ", "#   #", "#   #", " ### "}},
    {'7', {"#####", "    #", "   # ", "  #  ", " #   ", " #   ", " #   "}},
    {'8', {" ### ", "#   #", "#   #", " ### ", "#   #", "#   #", " ### "}},
    {'9', {" ### ", "#   #", "#   #", " ####", "    #", "   # ", " ##  "}},
    {'!', {"  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "     ", "  #  "}},
    {'?', {" ### ", "#   #", "    #", "   # ", "  #  ", "     ", "  #  "}},
    {'.', {"     ", "     ", "     ", "     ", "     ", " ##  ", " ##  "}},
    {',', {"     ", "     ", "     ", "     ", " ##  ", "  #  ", " #   "}},
    {'-', {"     ", "     ", "     ", "#####", "     ", "     ", "     "}},
    {'\'', {"  #  ", "  #  ", " #   ", "     ", "     ", "     ", "     "}},
    {':', {"     ", " ##  ", " ##  ", "     ", " ##  ", " ##  ", "     "}},
    {'+', {"     ", "  #  ", "  #  ", "#####", "  #  ", "  #  ", "     "}},
    {'*', {"     ", "# # #", " ### ", "#####", " ### ", "# # #", "     "}},
    {'/', {"    #", "    #", "   # ", "  #  ", " #   ", "#    ", "#    "}},
    {'<', {"   # ", "  #  ", " #   ", "#    ", " #   ", "  #  ", "   # "}},
    {'&', {" # # ", "#####", "#####", "#####", " ### ", "  #  ", "     "}},  // a heart
};

// The rows start at zero, so a byte with no entry in kGlyphs stays blank yet still takes up its
// width in a line. With 256 entries, an 8-bit index needs no range check.
struct GlyphTable {
  std::array<std::array<std::uint8_t, kGlyphHeight>, 256> rows{};
  GlyphTable() {
    for (const Glyph& g : kGlyphs) {
      // The cast keeps a byte above 127 from becoming a negative index where char is signed.
      auto& r = rows[static_cast<std::uint8_t>(g.ch)];
      for (int y = 0; y < kGlyphHeight; ++y) {
        std::uint8_t bits = 0;
        // Column 0 sets 0x10 and column 4 sets 0x01, so " ### " packs to 0x0E and "#   #" to 0x11.
        for (int x = 0; x < kGlyphWidth; ++x)
          if (g.rows[y][x] == '#') bits = static_cast<std::uint8_t>(bits | (0x10 >> x));
        r[y] = bits;
      }
    }
  }
};

// The table is built by the first call and lives until the program ends, so pointers handed out by
// glyph_rows stay valid.
const GlyphTable& table() {
  static const GlyphTable t;
  return t;
}

// Paints one layer of the whole line. dx and dy are canvas pixels, not font pixels, and
// Canvas::put drops whatever falls outside, so the text may start off the canvas.
void draw_glyph_pixels(Canvas& c, int x, int y, std::string_view text, const TextStyle& s, int dx, int dy,
                       int colour, bool gradient) {
  // This is zero when the scale is zero, but the pixel loops then run no times and the division by
  // h is not reached.
  const int h = text_height(s);
  int pen = x;
  for (char ch : text) {
    const std::uint8_t* rows = glyph_rows(ch);
    for (int gy = 0; gy < kGlyphHeight; ++gy)
      for (int gx = 0; gx < kGlyphWidth; ++gx) {
        // The mask must match the bit order used when the table was packed.
        if (!(rows[gy] & (0x10 >> gx))) continue;
        for (int py = 0; py < s.scale; ++py)
          for (int px = 0; px < s.scale; ++px) {
            const int row = gy * s.scale + py;
            int col = colour;
            // The row counts from the top of the text and ends at h - 1, so the added amount stays
            // below gradient_steps. At scale 2 (h = 14) with 7 steps, the last row adds 13 * 7 /
            // 14 = 6.
            if (gradient && s.gradient_steps > 0) col = colour + row * s.gradient_steps / h;
            c.put(pen + gx * s.scale + px + dx, y + row + dy, static_cast<std::uint8_t>(col));
          }
      }
    // Blank glyphs advance the pen too. At scale 2 and spacing 1 each character moves it 12
    // pixels.
    pen += (kGlyphWidth + s.spacing) * s.scale;
  }
}

}  // namespace

// The result points at kGlyphHeight bytes owned by the shared table, so the caller must not free
// it.
const std::uint8_t* glyph_rows(char ch) {
  if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  return table().rows[static_cast<std::uint8_t>(ch)].data();
}

int text_width(std::string_view text, const TextStyle& style) {
  if (text.empty()) return 0;
  // Every glyph is counted with a gap after it, then the gap after the last one is taken off. Two
  // characters at scale 2 and spacing 1 give 2 * 6 * 2 - 2 = 22. Empty text returns earlier, as
  // this formula would make it negative.
  return static_cast<int>(text.size()) * (kGlyphWidth + style.spacing) * style.scale - style.spacing * style.scale;
}

int text_height(const TextStyle& style) { return kGlyphHeight * style.scale; }

void draw_text(Canvas& c, int x, int y, std::string_view text, const TextStyle& style) {
  // The outline is the text painted eight times, shifted by one canvas pixel in each direction, so
  // it stays one pixel thick at any scale. It reaches one pixel beyond the box that text_width and
  // text_height describe.
  if (style.outline >= 0)
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (dx || dy) draw_glyph_pixels(c, x, y, text, style, dx, dy, style.outline, false);
  if (style.shadow >= 0) draw_glyph_pixels(c, x, y, text, style, style.scale, style.scale, style.shadow, false);
  // The face comes last to cover the middle of the outline and the overlapping part of the shadow.
  // It is the only layer that takes the gradient.
  draw_glyph_pixels(c, x, y, text, style, 0, 0, style.colour, true);
}

void draw_text_centred(Canvas& c, int y, std::string_view text, const TextStyle& style) {
  // Text wider than the canvas gives a negative x and is cut off at both sides.
  draw_text(c, (c.width - text_width(text, style)) / 2, y, text, style);
}

}  // namespace tools
