// The mode 13h screen: the BIOS mode set, the picture blit and the clear.
#include "gfx/screen.h"

#include <algorithm>
#include <cstring>

#include "platform/bios.h"
#include "platform/memory.h"

namespace gfx {

std::uint8_t* screen_base() { return platform::physical(platform::kFrameBufferAddress); }

void screen_set_mode(std::uint8_t mode) { platform::bios_set_video_mode(mode); }

void screen_blit(std::int32_t x, std::int32_t y, const Picture* picture) {
  const std::int64_t width = picture_width(picture);
  const std::int64_t height = picture_height(picture);
  const std::uint8_t* pixels = picture_pixels(picture);
  std::uint8_t* screen = screen_base();
  // The show only draws pictures that fit at (0, 0); the parts of any other
  // picture that fall outside the 320 x 200 screen are left out rather than
  // written past the frame buffer.
  const std::int64_t first_column = x < 0 ? -static_cast<std::int64_t>(x) : 0;
  const std::int64_t end_column = std::min<std::int64_t>(width, kScreenWidth - static_cast<std::int64_t>(x));
  if (first_column >= end_column) return;
  // A picture as wide as the screen at its left edge: its rows that fall on
  // the screen are one block in both, copied at once.
  if (x == 0 && width == kScreenWidth) {
    const std::int64_t first_row = std::max<std::int64_t>(0, -static_cast<std::int64_t>(y));
    const std::int64_t end_row = std::min<std::int64_t>(height, kScreenHeight - static_cast<std::int64_t>(y));
    if (first_row < end_row)
      std::memcpy(screen + (y + first_row) * kScreenWidth, pixels + first_row * width,
                  static_cast<std::size_t>((end_row - first_row) * width));
    return;
  }
  for (std::int64_t r = 0; r < height; ++r) {
    const std::int64_t screen_row = y + r;
    if (screen_row < 0 || screen_row >= kScreenHeight) continue;
    std::memcpy(screen + screen_row * kScreenWidth + x + first_column, pixels + r * width + first_column,
                static_cast<std::size_t>(end_column - first_column));
  }
}

void screen_clear(std::uint8_t colour) { std::memset(screen_base(), colour, kScreenWidth * kScreenHeight); }

}  // namespace gfx
