#pragma once
// Fitting a picture to the show's screen: mode 13h's 320 x 200 pixels fill a
// 4:3 monitor, so each is 5/6 as wide as it is tall. A picture is scaled
// (Lanczos filter) to the largest size that keeps its shape on the monitor,
// and centred on black.
#include <filesystem>
#include <string>

#include "host/files/png_file.h"
#include "tools/show/picture_source.h"

namespace tools {

constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 200;

struct ScreenBox {
  int x = 0, y = 0, width = 0, height = 0;
};

// Where a `width` x `height` picture of square pixels lands on the screen.
ScreenBox fit_box(int width, int height);

// The whole 320 x 200 screen: `scaled` (of the box's size) in its box,
// black around it.
host::RgbImage place_on_screen(const host::RgbImage& scaled, const ScreenBox& box);

// A picture file read as the whole screen: scaled into its box as it is
// decoded (see read_picture_scaled), transparency on `background`, black
// around it. False with a message naming the file.
bool read_fitted_picture(const std::filesystem::path& path, host::RgbImage& screen, std::string& error,
                         const BackgroundColour& background = kBlack);

}  // namespace tools
