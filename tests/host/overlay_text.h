#pragma once
// The text of the window's key list read back from a picture of it: each
// cell of the list's rows (8 x 16 pixels, twice that on the 720 x 400 text
// screen) matched against the console font's glyphs, a pixel lit where it is
// as bright as the letters (the box around them is darkened to a fifth).
// Cells past the box show the picture: blank where it is darker than 200.
#include <string>
#include <vector>

#include "host/console_font.h"
#include "host/frame_image.h"

namespace host_test {

// One string a row, trailing blanks cut; '?' for a cell that is no glyph.
std::vector<std::string> overlay_text(const host::RgbImage& image, const host::ConsoleFont& font);

// `image` brought down to width x height by taking the pixel under each
// result pixel's centre, as a window scaled with square pixels shows it.
host::RgbImage sampled(const host::RgbImage& image, int width, int height);

}  // namespace host_test
