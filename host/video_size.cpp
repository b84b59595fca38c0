/*
 * Turns a size text into checked even dimensions within the limits, and derives from such a size
 * the pixel shape that fills a 4:3 screen.
 */
#include "host/video_size.h"

#include <charconv>
#include <numeric>

namespace host {

namespace {
// A whole number of at most five digits from `text` starting at `at`.
std::optional<int> read_number(const std::string& text, std::size_t& at) {
  const std::size_t start = at;
  while (at < text.size() && at - start < 6 && text[at] >= '0' && text[at] <= '9') ++at;
  // The scan takes up to six digits so that a sixth is noticed and refused; five at most always
  // fit an int, so the conversion needs no overflow check.
  if (at == start || at - start > 5) return std::nullopt;
  int value = 0;
  std::from_chars(text.data() + start, text.data() + at, value);
  return value;
}
}  // namespace

std::optional<VideoSize> parse_video_size(const std::string& text) {
  std::size_t at = 0;
  auto width = read_number(text, at);
  if (!width || at >= text.size() || (text[at] != 'x' && text[at] != 'X')) return std::nullopt;
  ++at;
  auto height = read_number(text, at);
  // Both numbers must use up the whole text: "640x480 " fails on its trailing space.
  if (!height || at != text.size()) return std::nullopt;
  if (*width % 2 != 0 || *height % 2 != 0) return std::nullopt;
  if (*width < kVideoSmallestWidth || *width > kVideoLargestWidth) return std::nullopt;
  if (*height < kVideoSmallestHeight || *height > kVideoLargestHeight) return std::nullopt;
  return VideoSize{*width, *height};
}

void video_pixel_aspect(VideoSize size, int& num, int& den) {
  // width * num / (height * den) = 4 / 3
  const long long n = 4LL * size.height, d = 3LL * size.width;
  // For 640 x 480 both products are 1920, giving 1:1; for 720 x 400, 1600 and 2160 share 80,
  // giving 20:27.
  const long long g = std::gcd(n, d);
  num = static_cast<int>(n / g);
  den = static_cast<int>(d / g);
}

}  // namespace host
