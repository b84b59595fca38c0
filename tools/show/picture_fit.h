#pragma once
// Fitting a picture to the show's screen: mode 13h's 320 x 200 pixels fill a
// 4:3 monitor, so each is 5/6 as wide as it is tall. A picture is scaled
// (Lanczos filter) to the largest size that keeps its shape on the monitor,
// and centred on black.
#include "host/files/png_file.h"

namespace tools {

constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 200;

struct ScreenBox {
  int x = 0, y = 0, width = 0, height = 0;
};

// Where a `width` x `height` picture of square pixels lands on the screen.
ScreenBox fit_box(int width, int height);

// The picture scaled into its box; `box` size, RGB.
host::RgbImage scale_picture(const host::RgbImage& source, const ScreenBox& box);

// The whole 320 x 200 screen: the scaled picture in its box, black around it.
host::RgbImage fit_to_screen(const host::RgbImage& source);

}  // namespace tools
