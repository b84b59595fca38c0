// PNG files: palette PNGs keep indices and palette, other PNGs get a palette
// of their colours, any PNG reads as RGB, refusals name the file.
#include "host/files/png_file.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "tests/host/host_fixture.h"

namespace host_test {
namespace {

using namespace std::string_literals;

class PngFileTest : public HostTest {};

// Fills a picture with indices below colours, which must not be zero because it is the divisor.
// Adding the row number shifts the pattern from row to row: with width 5 and 4 colours, pixel 1 is
// 7 % 4 = 3 and pixel 5 is (35 + 1) % 4 = 0. Palette bytes wrap at 256, yet the entries stay
// distinct, as their red values step by 15, an odd number.
host::PaletteImage sample_image(std::uint32_t width, std::uint32_t height, std::uint32_t colours) {
  host::PaletteImage image;
  image.width = width;
  image.height = height;
  image.colours = colours;
  for (std::uint32_t i = 0; i < width * height; ++i) image.pixels.push_back(static_cast<std::uint8_t>((i * 7 + i / width) % colours));
  for (std::uint32_t i = 0; i < 3 * colours; ++i) image.palette8[i] = static_cast<std::uint8_t>(i * 5 + 1);
  return image;
}

TEST_F(PngFileTest, PalettePngKeepsIndicesAndPalette) {
  // The full palette, the smallest one here, and a count that is not a power of two. The width of
  // 33 is not a multiple of 8, so a row packed at one bit per pixel would end in a partly used
  // byte.
  for (std::uint32_t colours : {256u, 2u, 17u}) {
    SCOPED_TRACE(colours);
    const host::PaletteImage image = sample_image(33, 9, colours);
    std::string error;
    ASSERT_TRUE(host::write_palette_png(dir() / "p.png", image, error)) << error;
    // Only the file itself, no temporary left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir()), {}), 1);
    host::PaletteImage back;
    ASSERT_TRUE(host::read_palette_png(dir() / "p.png", back, error)) << error;
    EXPECT_EQ(back.width, image.width);
    EXPECT_EQ(back.height, image.height);
    EXPECT_EQ(back.colours, colours);
    EXPECT_EQ(back.pixels, image.pixels);
    // Compares the whole palette, so entries past colours must also come back as the sample left
    // them.
    EXPECT_EQ(back.palette8, image.palette8);
  }
}

TEST_F(PngFileTest, RgbPngGetsAPaletteOfItsColoursOrIsRefused) {
  if (std::system("command -v convert >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick's convert is not installed";
  // Both sides of the limit: 256 colours must be read, 257 refused.
  for (int colours : {256, 257}) {
    SCOPED_TRACE(colours);
    std::vector<std::uint8_t> rgb;
    // The 400 pixels are enough to use each colour at least once. Colour 256 becomes (0, 1, 9),
    // which differs from colour 0 at (0, 0, 9) by its second byte alone, so the second pass really
    // holds 257 colours.
    for (int i = 0; i < 20 * 20; ++i) {
      const int c = i % colours;
      rgb.insert(rgb.end(), {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8), 9});
    }
    {
      // The inner scope closes the stream, so the bytes are on disk before convert opens the file.
      std::ofstream out(dir() / "in.rgb", std::ios::binary);
      out.write(reinterpret_cast<const char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
    }
    const auto png = dir() / "rgb.png";
    // The PNG24 prefix makes ImageMagick write true colour; without it the 256-colour picture
    // could be stored with a palette and miss the path under test.
    ASSERT_EQ(std::system(("convert -size 20x20 -depth 8 'rgb:" + (dir() / "in.rgb").string() + "' 'PNG24:" +
                           png.string() + "'")
                              .c_str()),
              0);
    host::PaletteImage image;
    std::string error;
    const bool ok = host::read_palette_png(png, image, error);
    if (colours > 256) {
      EXPECT_FALSE(ok);
      EXPECT_EQ(error, png.string() + ": more than 256 different colours (a picture needs a palette of at most 256)");
      continue;
    }
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(image.colours, 256u);
    // Colours are compared through the palette, not by index, so the reader may number them in
    // whatever order it likes.
    for (std::size_t i = 0; i < image.pixels.size(); ++i)
      for (int k = 0; k < 3; ++k) ASSERT_EQ(image.palette8[3 * image.pixels[i] + k], rgb[3 * i + k]) << i;
  }
}

TEST_F(PngFileTest, AnyPngReadsAsRgb) {
  const host::PaletteImage indexed = sample_image(5, 3, 4);
  host::RgbImage rgb{2, 1, {1, 2, 3, 250, 251, 252}};
  std::string error;
  ASSERT_TRUE(host::write_palette_png(file("p.png"), indexed, error)) << error;
  ASSERT_TRUE(host::write_png(file("rgb.png"), rgb, error)) << error;
  // The same image receives both reads, so the second must replace the 2 x 1 size and pixels with
  // those of the 5 x 3 picture.
  host::RgbImage back;
  ASSERT_TRUE(host::read_png(file("rgb.png"), back, error)) << error;
  EXPECT_TRUE(back == rgb);
  ASSERT_TRUE(host::read_png(file("p.png"), back, error)) << error;
  ASSERT_EQ(back.width, 5);
  ASSERT_EQ(back.height, 3);
  for (std::size_t i = 0; i < indexed.pixels.size(); ++i)
    for (int k = 0; k < 3; ++k) ASSERT_EQ(back.rgb[3 * i + k], indexed.palette8[3 * indexed.pixels[i] + k]) << i;
  EXPECT_FALSE(host::read_png(file("none.png"), back, error));
  EXPECT_EQ(error, file("none.png").string() + ": cannot be read (No such file or directory)");
}

TEST_F(PngFileTest, RefusalsNameTheFile) {
  host::PaletteImage image;
  std::string error;
  EXPECT_FALSE(host::read_palette_png(dir() / "none.png", image, error));
  EXPECT_EQ(error, (dir() / "none.png").string() + ": cannot be read (No such file or directory)");
  {
    std::ofstream out(dir() / "text.png");
    out << "not a picture";
  }
  EXPECT_FALSE(host::read_palette_png(dir() / "text.png", image, error));
  EXPECT_EQ(error, (dir() / "text.png").string() + ": not a PNG file");

  // A PNG cut off in its pixel data.
  ASSERT_TRUE(host::write_palette_png(dir() / "whole.png", sample_image(200, 100, 256), error));
  auto size = std::filesystem::file_size(dir() / "whole.png");
  std::filesystem::copy_file(dir() / "whole.png", dir() / "cut.png");
  std::filesystem::resize_file(dir() / "cut.png", size / 2);
  EXPECT_FALSE(host::read_palette_png(dir() / "cut.png", image, error));
  // Searching backwards from position 0 can match only at the start, so this checks the file name
  // prefix and leaves the wording after it open.
  EXPECT_EQ(error.rfind((dir() / "cut.png").string() + ": ", 0), 0u) << error;

  // Writing into a folder that does not exist leaves nothing behind.
  EXPECT_FALSE(host::write_palette_png(dir() / "no" / "out.png", sample_image(2, 2, 2), error));
  EXPECT_NE(error.find("cannot be written"), std::string::npos) << error;
}

// A PNG chunk: length, type, data and the CRC over type and data.
std::string chunk(const char* type, const std::string& data, std::uint32_t claimed_length) {
  // PNG stores its integers with the highest byte first, whatever the host's byte order.
  auto be32 = [](std::uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
  };
  const std::string body = type + data;
  // The CRC leaves out the length field, so a chunk can claim a length it does not have and still
  // carry a matching CRC.
  const auto crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
  return be32(claimed_length) + body + be32(static_cast<std::uint32_t>(crc));
}

void put_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// Outside pictures cost what they are, not what their header says: a header
// beyond the reader's limit is refused before the pixels, and a chunk claiming
// more than libpng may keep is refused without being read.
TEST_F(PngFileTest, HeadersBeyondTheLimitAndHugeChunksAreRefused) {
  std::string error;
  ASSERT_TRUE(host::write_palette_png(file("small.png"), sample_image(8, 4, 4), error)) << error;
  const std::string whole = file_bytes(file("small.png"));
  // The signature takes 8 bytes, then IHDR has 4 of length, 4 of type, 13 of data from offset 16
  // and 4 of CRC. The next chunk therefore starts at 33, and new headers can be put in front of
  // the unchanged rest.
  const std::string signature = whole.substr(0, 8), ihdr_data = whole.substr(16, 13), rest = whole.substr(33);
  const host::PngSizeLimit screen{320, 200, "the screen"};

  const struct {
    const char* name;
    std::uint32_t width, height;
    const char* refusal;  // nullptr: read
  } headers[] = {
      {"huge.png", 65535, 200, "65535 x 200 is larger than the screen"},
      {"wide.png", 321, 1, "321 x 1 is larger than the screen"},
      {"tall.png", 1, 201, "1 x 201 is larger than the screen"},
  };
  for (const auto& h : headers) {
    SCOPED_TRACE(h.name);
    std::string data = ihdr_data;
    // Width fills the first four bytes of the IHDR data and height the next four, highest byte
    // first: 321 becomes 0, 0, 1, 65.
    for (int k = 0; k < 4; ++k) {
      data[k] = static_cast<char>(h.width >> (24 - 8 * k));
      data[4 + k] = static_cast<char>(h.height >> (24 - 8 * k));
    }
    // chunk() works out a fresh CRC for the altered header, so the refusal comes from the size and
    // not from a damaged chunk. The pixel data is still that of the 8 x 4 picture.
    put_file(file(h.name), signature + chunk("IHDR", data, 13) + rest);
    host::PaletteImage image;
    EXPECT_FALSE(host::read_palette_png(file(h.name), image, error, screen));
    EXPECT_EQ(error, file(h.name).string() + ": " + h.refusal);
    host::RgbImage rgb;
    EXPECT_FALSE(host::read_png(file(h.name), rgb, error, screen));
    EXPECT_EQ(error, file(h.name).string() + ": " + h.refusal);
  }

  // A text chunk that says it holds 2 GiB, in a 41-byte file.
  put_file(file("text.png"), signature + chunk("IHDR", ihdr_data, 13) + "\x7f\xff\xff\xff"s + "tEXt");
  host::PaletteImage image;
  EXPECT_FALSE(host::read_palette_png(file("text.png"), image, error, screen));
  EXPECT_EQ(error, file("text.png").string() + ": the file ends early");

  // Text and colour profiles are skipped: the picture reads as written.
  put_file(file("notes.png"), signature + chunk("IHDR", ihdr_data, 13) + chunk("tEXt", "Comment\0hello"s, 13) +
                                  chunk("zTXt", "Comment\0\0not deflate"s, 20) + rest);
  // The zTXt data after its keyword and method byte is not a valid deflate stream, so this read
  // succeeds only if a broken text chunk does not stop the picture. The s suffix on the literals
  // keeps their zero bytes, giving the 13 and 20 bytes claimed.
  ASSERT_TRUE(host::read_palette_png(file("notes.png"), image, error, screen)) << error;
  EXPECT_EQ(image.pixels, sample_image(8, 4, 4).pixels);
}

}  // namespace
}  // namespace host_test
