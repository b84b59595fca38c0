#pragma once
// The mode 13h screen: Picture blocks, the mode set, the blit and the clear.
#include <cstdint>

namespace gfx {

// A Picture is one contiguous block: width (u16), height (u16), then
// width x height palette indices, row by row from the top, no gaps.
using Picture = std::uint8_t;
constexpr std::uint32_t kPictureHeaderBytes = 4;

inline std::uint16_t picture_width(const Picture* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
inline std::uint16_t picture_height(const Picture* p) { return static_cast<std::uint16_t>(p[2] | (p[3] << 8)); }
inline void picture_set_size(Picture* p, std::uint16_t width, std::uint16_t height) {
  p[0] = static_cast<std::uint8_t>(width);
  p[1] = static_cast<std::uint8_t>(width >> 8);
  p[2] = static_cast<std::uint8_t>(height);
  p[3] = static_cast<std::uint8_t>(height >> 8);
}
inline std::uint8_t* picture_pixels(Picture* p) { return p + kPictureHeaderBytes; }
inline const std::uint8_t* picture_pixels(const Picture* p) { return p + kPictureHeaderBytes; }

constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 200;

// The mode 13h frame buffer (0xA0000), set at program start.
std::uint8_t* screen_base();
void screen_set_mode(std::uint8_t mode);
void screen_blit(std::int32_t x, std::int32_t y, const Picture* picture);
void screen_clear(std::uint8_t colour);

}  // namespace gfx
