// Pictures written as 8-bit PCX by ImageMagick decode to exactly the pixels
// and palette that ImageMagick itself reads from them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gfx/pcx.h"
#include "tests/gfx/gfx_fixture.h"

namespace gfx_test {
namespace {

// The shell's `command -v` exits with 0 only when it finds the name, so a zero status means
// convert can be run; its output is discarded.
bool have_convert() { return std::system("command -v convert >/dev/null 2>&1") == 0; }

std::vector<std::uint8_t> read_all(const std::filesystem::path& path) {
  // A file that cannot be opened gives an empty vector, which the callers' size checks turn into a
  // failure.
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void write_all(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  // The stream closes when the function returns, so the bytes are on disk before convert is
  // started on them.
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class PcxPeerTest : public GfxTest {};

TEST_F(PcxPeerTest, ImageMagickPicturesDecodeAsImageMagickReadsThem) {
  if (!have_convert()) GTEST_SKIP() << "ImageMagick's convert is not installed";
  struct Case {
    std::uint16_t width, height;
    int colours;
  };
  // Full screen; an odd width; a tall narrow one with long runs.
  for (const Case& c : {Case{320, 200, 256}, Case{63, 41, 200}, Case{7, 190, 3}}) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    // Colours with the low two bits set, so that the shift to 6 bits shows.
    std::vector<std::uint8_t> rgb;
    for (std::uint32_t y = 0; y < c.height; ++y)
      for (std::uint32_t x = 0; x < c.width; ++x) {
        // Every fifth row changes index at each pixel, while the others hold one for nine pixels,
        // so the file needs both single pixels and runs.
        const int index = static_cast<int>(((y % 5 == 0) ? x * 7 + y : (x / 9 + y * 3)) % c.colours);
        // Red alone tells the indices apart, so a picture has at most 256 colours and fits an
        // 8-bit palette.
        rgb.push_back(static_cast<std::uint8_t>(index));
        rgb.push_back(static_cast<std::uint8_t>(255 - index));
        rgb.push_back(static_cast<std::uint8_t>((index * 67) | 3));
      }
    const auto raw = dir.path() / "in.rgb";
    const auto pcx = dir.path() / "data" / "peer.pcx";
    const auto back = dir.path() / "back.rgb";
    write_all(raw, rgb);
    const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
    // Raw RGB has no header, so the size and depth must be given on the command line.
    ASSERT_EQ(std::system(("convert -size " + size + " -depth 8 'rgb:" + raw.string() + "' -type Palette 'PCX:" +
                           pcx.string() + "'")
                              .c_str()),
              0);
    // ImageMagick's own reading of the PCX is the reference, not `rgb`, so a colour it altered
    // while writing would not count against the reader.
    ASSERT_EQ(std::system(("convert 'PCX:" + pcx.string() + "' -depth 8 'rgb:" + back.string() + "'").c_str()), 0);
    const std::vector<std::uint8_t> file = read_all(pcx);
    // The 128-byte header and the 769-byte palette block must both be there before single header
    // bytes are looked at.
    ASSERT_GE(file.size(), 128u + 769u);
    ASSERT_EQ(file[3], 8) << "ImageMagick did not write 8 bits per pixel";
    ASSERT_EQ(file[65], 1) << "ImageMagick did not write one plane";
    const std::vector<std::uint8_t> peer = read_all(back);
    ASSERT_EQ(peer.size(), rgb.size());

    const std::uint32_t capacity = gfx::pcx_picture_size("data\\peer.pcx");
    // Four bytes for width and height precede the pixels: 320x200 needs 64004.
    ASSERT_EQ(capacity, 4u + c.width * c.height);
    std::vector<std::uint8_t> picture(capacity);
    gfx::pcx_load_picture("data\\peer.pcx", picture.data(), capacity);
    gfx::Palette palette{};
    gfx::pcx_load_palette("data\\peer.pcx", palette);
    EXPECT_EQ(gfx::picture_width(picture.data()), c.width);
    EXPECT_EQ(gfx::picture_height(picture.data()), c.height);
    for (std::size_t i = 0; i < std::size_t{c.width} * c.height; ++i) {
      const std::uint8_t index = picture[4 + i];
      // Colours are compared, not indices, because the encoder may number its palette as it likes.
      // Index 1 was written as 1, 254, 67, which becomes 0, 63, 16 after the shift.
      for (int k = 0; k < 3; ++k)
        ASSERT_EQ(palette[3 * index + k], peer[3 * i + k] >> 2) << "pixel " << i << " component " << k;
    }
  }
}

// And the other way: ImageMagick reads what the PCX writer writes as the
// pixels and 8-bit palette it was given.
TEST_F(PcxPeerTest, ImageMagickReadsWhatTheWriterWrites) {
  if (!have_convert()) GTEST_SKIP() << "ImageMagick's convert is not installed";
  // The 1x1 picture's only pixel is 0xC7, a value that PCX can store only as a run of one.
  for (const TestPicture& p : {patterned_picture(320, 200, 5), patterned_picture(1, 1, 0xC7), patterned_picture(97, 3, 0)}) {
    SCOPED_TRACE(testing::Message() << p.width << "x" << p.height);
    write_picture("ours.pcx", p);
    const auto back = dir.path() / "back.rgb";
    ASSERT_EQ(std::system(("convert 'PCX:" + (dir.path() / "data" / "ours.pcx").string() + "' -depth 8 'rgb:" +
                           back.string() + "'")
                              .c_str()),
              0);
    const std::vector<std::uint8_t> peer = read_all(back);
    ASSERT_EQ(peer.size(), p.pixels.size() * 3);
    // No shift here, since ImageMagick returns all eight bits: pixel 0xC7 of the 1x1 picture has
    // red 597 * 7 + 199, which wraps to 26.
    for (std::size_t i = 0; i < p.pixels.size(); ++i)
      for (int k = 0; k < 3; ++k) ASSERT_EQ(peer[3 * i + k], p.palette8[3 * p.pixels[i] + k]) << i;
  }
}

}  // namespace
}  // namespace gfx_test
