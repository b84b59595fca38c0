#include "tools/show/picture_fit.h"

#include <algorithm>
#include <stdexcept>

#include "host/ffmpeg_library.h"

namespace tools {

namespace {

// The screen in units where a pixel is 5 wide and 6 tall.
constexpr long long kPixelWidth = 5, kPixelHeight = 6;

// One channel through swscale's grey path: no colour conversion, only the
// filter. Bit-exact mode gives the same pixels on every processor.
// FFmpeg's libraries are loaded at the first picture to fit, so that the
// tool's other commands start without them.
void scale_plane(const std::uint8_t* src, int sw, int sh, std::uint8_t* dst, int dw, int dh) {
  std::string why;
  const host::FfmpegLibrary* ff = host::ffmpeg_library(why);
  if (!ff) throw std::runtime_error(why);
  SwsContext* context = ff->sws_getContext(sw, sh, AV_PIX_FMT_GRAY8, dw, dh, AV_PIX_FMT_GRAY8,
                                       SWS_LANCZOS | SWS_ACCURATE_RND | SWS_BITEXACT, nullptr, nullptr, nullptr);
  if (!context) throw std::runtime_error("the picture scaler cannot take a " + std::to_string(sw) + " x " +
                                         std::to_string(sh) + " picture");
  const std::uint8_t* src_planes[4] = {src, nullptr, nullptr, nullptr};
  const int src_strides[4] = {sw, 0, 0, 0};
  std::uint8_t* dst_planes[4] = {dst, nullptr, nullptr, nullptr};
  const int dst_strides[4] = {dw, 0, 0, 0};
  ff->sws_scale(context, src_planes, src_strides, 0, sh, dst_planes, dst_strides);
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
  const std::size_t src_count = static_cast<std::size_t>(sw) * sh;
  const std::size_t dst_count = static_cast<std::size_t>(box.width) * box.height;
  std::vector<std::uint8_t> src(src_count), dst(dst_count);
  host::RgbImage out;
  out.width = box.width;
  out.height = box.height;
  out.rgb.assign(dst_count * 3, 0);
  for (int c = 0; c < 3; ++c) {
    for (std::size_t i = 0; i < src_count; ++i) src[i] = source.rgb[3 * i + c];
    if (sw == box.width && sh == box.height)
      dst = src;
    else
      scale_plane(src.data(), sw, sh, dst.data(), box.width, box.height);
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
