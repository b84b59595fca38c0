#pragma once
// The video's picture size: WIDTHxHEIGHT pixels, always shown at the 4:3 of a
// VGA monitor (the pixels' aspect makes up the difference). Where the size is
// a whole multiple of a screen mode's size, that mode's pixels become exact
// blocks; other sizes are area-averaged.
#include <optional>
#include <string>

namespace host {

struct VideoSize {
  int width = 1280, height = 800;  // 320 x 200 as exact 4 x 4 blocks
};

// Sizes the encoder takes: even (for its half-size colour planes), from the
// VGA's 320 x 200 up to 7680 x 4320.
constexpr int kVideoSmallestWidth = 320, kVideoSmallestHeight = 200;
constexpr int kVideoLargestWidth = 7680, kVideoLargestHeight = 4320;

// "1920x1200" (or with a capital X); none when it is not such a size.
std::optional<VideoSize> parse_video_size(const std::string& text);

// The pixels' aspect that shows `size` at 4:3, in lowest terms.
void video_pixel_aspect(VideoSize size, int& num, int& den);

}  // namespace host
