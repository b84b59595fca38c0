/*
 * Works out the box a picture takes on the screen, has the picture read at just that size and
 * copies it into a black screen. The box links the two steps: its width is also the row length of
 * the scaled pixels, so the reading and the copying must use the same box.
 */
#include "tools/show/picture_fit.h"

#include <algorithm>

namespace tools {

namespace {

// The screen in units where a pixel is 5 wide and 6 tall.
constexpr long long kPixelWidth = 5, kPixelHeight = 6;

}  // namespace

ScreenBox fit_box(int width, int height) {
  ScreenBox box;
  if (width <= 0 || height <= 0) return box;
  const long long W = width, H = height;
  const long long screen_w = kScreenWidth * kPixelWidth, screen_h = kScreenHeight * kPixelHeight;
  // The largest scale that fits both ways: width-bound when W/H >= 1600/1200.
  if (W * screen_h >= H * screen_w) {
    box.width = kScreenWidth;
    // Doubling before the division, then adding 1 and halving, rounds to the nearest row: 1920 x
    // 1080 gives (300 + 1) / 2 = 150 rows, placed at y = 25.
    box.height = static_cast<int>((screen_w * H * 2 / (W * kPixelHeight) + 1) / 2);
  } else {
    box.height = kScreenHeight;
    box.width = static_cast<int>((screen_h * W * 2 / (H * kPixelWidth) + 1) / 2);
  }
  // A very thin picture can round to 0, as the height of 10000 x 1 does, so each side keeps at
  // least one pixel.
  box.width = std::clamp(box.width, 1, kScreenWidth);
  box.height = std::clamp(box.height, 1, kScreenHeight);
  box.x = (kScreenWidth - box.width) / 2;
  box.y = (kScreenHeight - box.height) / 2;
  return box;
}

host::RgbImage place_on_screen(const host::RgbImage& scaled, const ScreenBox& box) {
  host::RgbImage screen;
  screen.width = kScreenWidth;
  screen.height = kScreenHeight;
  screen.rgb.assign(static_cast<std::size_t>(kScreenWidth) * kScreenHeight * 3, 0);
  for (int y = 0; y < box.height; ++y)
    std::copy_n(&scaled.rgb[static_cast<std::size_t>(y) * box.width * 3], box.width * 3,
                &screen.rgb[(static_cast<std::size_t>(box.y + y) * kScreenWidth + box.x) * 3]);
  return screen;
}

bool read_fitted_picture(const std::filesystem::path& path, host::RgbImage& screen, std::string& error,
                         const BackgroundColour& background) {
  int width = 0, height = 0;
  if (!picture_size(path, width, height, error)) return false;
  const ScreenBox box = fit_box(width, height);
  host::RgbImage scaled;
  if (!read_picture_scaled(path, box.width, box.height, scaled, error, background)) return false;
  screen = place_on_screen(scaled, box);
  return true;
}

}  // namespace tools
