#include "tools/show/picture_fit.h"

#include <algorithm>
#include <stdexcept>

#include "host/ffmpeg_library.h"

namespace tools {

namespace {

// The screen in units where a pixel is 5 wide and 6 tall.
constexpr long long kPixelWidth = 5, kPixelHeight = 6;

// One channel of an RGB picture through swscale's grey path: no colour
// conversion, only the filter. Bit-exact mode gives the same pixels on every
// processor. The channel is handed over in strips of rows (swscale's slices
// give the same pixels as one whole plane), so that a large photograph needs
// no second full-size copy of itself in memory.
// FFmpeg's scaler is loaded at the first picture to fit, so that the tool's
// other commands start without it.
void scale_channel(const host::RgbImage& source, int channel, std::uint8_t* dst, int dw, int dh) {
  const int sw = source.width, sh = source.height;
  std::string why;
  const host::ScalerLibrary* ff = host::scaler_library(why);
  if (!ff) throw std::runtime_error(why);
  SwsContext* context = ff->sws_getContext(sw, sh, AV_PIX_FMT_GRAY8, dw, dh, AV_PIX_FMT_GRAY8,
                                       SWS_LANCZOS | SWS_ACCURATE_RND | SWS_BITEXACT, nullptr, nullptr, nullptr);
  if (!context) throw std::runtime_error("the picture scaler cannot take a " + std::to_string(sw) + " x " +
                                         std::to_string(sh) + " picture");
  constexpr int kStripRows = 64;
  std::vector<std::uint8_t> strip(static_cast<std::size_t>(sw) * kStripRows);
  std::uint8_t* dst_planes[4] = {dst, nullptr, nullptr, nullptr};
  const int dst_strides[4] = {dw, 0, 0, 0};
  for (int y0 = 0; y0 < sh; y0 += kStripRows) {
    const int rows = std::min(kStripRows, sh - y0);
    const std::uint8_t* in = &source.rgb[static_cast<std::size_t>(y0) * sw * 3 + channel];
    for (std::size_t i = 0, n = static_cast<std::size_t>(rows) * sw; i < n; ++i) strip[i] = in[3 * i];
    const std::uint8_t* src_planes[4] = {strip.data(), nullptr, nullptr, nullptr};
    const int src_strides[4] = {sw, 0, 0, 0};
    ff->sws_scale(context, src_planes, src_strides, y0, rows, dst_planes, dst_strides);
  }
  ff->sws_freeContext(context);
}

}  // namespace

ScreenBox fit_box(int width, int height) {
  ScreenBox box;
  if (width <= 0 || height <= 0) return box;
  const long long W = width, H = height;
  const long long screen_w = kScreenWidth * kPixelWidth, screen_h = kScreenHeight * kPixelHeight;
  // The largest scale that fits both ways: width-bound when W/H >= 1600/1200.
  if (W * screen_h >= H * screen_w) {
    box.width = kScreenWidth;
    box.height = static_cast<int>((screen_w * H * 2 / (W * kPixelHeight) + 1) / 2);
  } else {
    box.height = kScreenHeight;
    box.width = static_cast<int>((screen_h * W * 2 / (H * kPixelWidth) + 1) / 2);
  }
  box.width = std::clamp(box.width, 1, kScreenWidth);
  box.height = std::clamp(box.height, 1, kScreenHeight);
  box.x = (kScreenWidth - box.width) / 2;
  box.y = (kScreenHeight - box.height) / 2;
  return box;
}

host::RgbImage scale_picture(const host::RgbImage& source, const ScreenBox& box) {
  const int sw = source.width, sh = source.height;
  if (sw == box.width && sh == box.height) return source;
  const std::size_t dst_count = static_cast<std::size_t>(box.width) * box.height;
  std::vector<std::uint8_t> dst(dst_count);
  host::RgbImage out;
  out.width = box.width;
  out.height = box.height;
  out.rgb.assign(dst_count * 3, 0);
  for (int c = 0; c < 3; ++c) {
    scale_channel(source, c, dst.data(), box.width, box.height);
    for (std::size_t i = 0; i < dst_count; ++i) out.rgb[3 * i + c] = dst[i];
  }
  return out;
}

host::RgbImage fit_to_screen(const host::RgbImage& source) {
  const ScreenBox box = fit_box(source.width, source.height);
  const host::RgbImage scaled = scale_picture(source, box);
  host::RgbImage screen;
  screen.width = kScreenWidth;
  screen.height = kScreenHeight;
  screen.rgb.assign(static_cast<std::size_t>(kScreenWidth) * kScreenHeight * 3, 0);
  for (int y = 0; y < box.height; ++y)
    std::copy_n(&scaled.rgb[static_cast<std::size_t>(y) * box.width * 3], box.width * 3,
                &screen.rgb[(static_cast<std::size_t>(box.y + y) * kScreenWidth + box.x) * 3]);
  return screen;
}

}  // namespace tools
