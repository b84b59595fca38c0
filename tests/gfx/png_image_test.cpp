// PNG palette images for the picture tools: palette PNGs keep indices and
// palette, other PNGs get a palette of their colours, refusals name the file.
#include "tools/writers/png_image.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "tests/gfx/gfx_fixture.h"

namespace gfx_test {
namespace {

// Builds a repeatable test picture. `colours` must be 1 to 256: zero would divide by zero below,
// and a larger count would not fit the byte-sized indices.
tools::PaletteImage sample_image(std::uint32_t width, std::uint32_t height, std::uint32_t colours) {
  tools::PaletteImage image;
  image.width = width;
  image.height = height;
  image.colours = colours;
  // Adding the row number shifts the pattern from row to row, so misplaced rows show up. At width
  // 33 with 17 colours, pixel 33 gets (231 + 1) % 17 = 11, while pixel 0 gets 0.
  for (std::uint32_t i = 0; i < width * height; ++i) image.pixels.push_back(static_cast<std::uint8_t>((i * 7 + i / width) % colours));
  for (std::uint32_t i = 0; i < 3 * colours; ++i) image.palette8[i] = static_cast<std::uint8_t>(i * 5 + 1);
  return image;
}

TEST(PngImageTest, PalettePngKeepsIndicesAndPalette) {
  TempDir dir;
  // In PNG terms 2 colours fit one bit per pixel, and 17 is the first count too big for four bits.
  // The width of 33 is no multiple of 8, so a row packed at one bit would end in a partly used
  // byte.
  for (std::uint32_t colours : {256u, 2u, 17u}) {
    SCOPED_TRACE(colours);
    const tools::PaletteImage image = sample_image(33, 9, colours);
    std::string error;
    ASSERT_TRUE(tools::png_write_palette_image(dir.path() / "p.png", image, error)) << error;
    // Only the file itself, no temporary left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
    tools::PaletteImage back;
    ASSERT_TRUE(tools::png_read_palette_image(dir.path() / "p.png", back, error)) << error;
    EXPECT_EQ(back.width, image.width);
    EXPECT_EQ(back.height, image.height);
    EXPECT_EQ(back.colours, colours);
    EXPECT_EQ(back.pixels, image.pixels);
    // This compares the whole of palette8, including what lies past the 3 * colours bytes that
    // sample_image sets.
    EXPECT_EQ(back.palette8, image.palette8);
  }
}

TEST(PngImageTest, RgbPngGetsAPaletteOfItsColoursOrIsRefused) {
  if (std::system("command -v convert >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick's convert is not installed";
  TempDir dir;
  for (int colours : {256, 257}) {
    SCOPED_TRACE(colours);
    std::vector<std::uint8_t> rgb;
    for (int i = 0; i < 20 * 20; ++i) {
      // The 400 pixels are enough to reach all 257 values. Value 256 becomes (0, 1, 9), which
      // differs from value 0, (0, 0, 9), only in green.
      const int c = i % colours;
      rgb.insert(rgb.end(), {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8), 9});
    }
    {
      // The inner scope closes the stream, so the bytes are on disk before convert reads them.
      std::ofstream out(dir.path() / "in.rgb", std::ios::binary);
      out.write(reinterpret_cast<const char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
    }
    const auto png = dir.path() / "rgb.png";
    // Raw RGB has no header, hence the explicit size and depth. The PNG24 prefix forces a file
    // without a palette, which convert might otherwise choose for 256 colours.
    ASSERT_EQ(std::system(("convert -size 20x20 -depth 8 'rgb:" + (dir.path() / "in.rgb").string() + "' 'PNG24:" +
                           png.string() + "'")
                              .c_str()),
              0);
    tools::PaletteImage image;
    std::string error;
    const bool ok = tools::png_read_palette_image(png, image, error);
    if (colours > 256) {
      EXPECT_FALSE(ok);
      EXPECT_EQ(error, png.string() + ": more than 256 different colours (a picture needs a palette of at most 256)");
      continue;
    }
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(image.colours, 256u);
    // The order of the palette is left open, so each pixel is looked up through its index and
    // compared by colour.
    for (std::size_t i = 0; i < image.pixels.size(); ++i)
      for (int k = 0; k < 3; ++k) ASSERT_EQ(image.palette8[3 * image.pixels[i] + k], rgb[3 * i + k]) << i;
  }
}

TEST(PngImageTest, RefusalsNameTheFile) {
  TempDir dir;
  tools::PaletteImage image;
  std::string error;
  EXPECT_FALSE(tools::png_read_palette_image(dir.path() / "none.png", image, error));
  EXPECT_EQ(error, (dir.path() / "none.png").string() + ": cannot open: No such file or directory");
  {
    std::ofstream out(dir.path() / "text.png");
    out << "not a picture";
  }
  EXPECT_FALSE(tools::png_read_palette_image(dir.path() / "text.png", image, error));
  EXPECT_EQ(error, (dir.path() / "text.png").string() + ": not a PNG file");

  // A PNG cut off in its pixel data.
  ASSERT_TRUE(tools::png_write_palette_image(dir.path() / "whole.png", sample_image(200, 100, 256), error));
  auto size = std::filesystem::file_size(dir.path() / "whole.png");
  std::filesystem::copy_file(dir.path() / "whole.png", dir.path() / "cut.png");
  // The first half keeps the PNG signature, so this file gets past the check that turned text.png
  // away.
  std::filesystem::resize_file(dir.path() / "cut.png", size / 2);
  EXPECT_FALSE(tools::png_read_palette_image(dir.path() / "cut.png", image, error));
  // rfind with position 0 tests for a prefix: the message must start with the path, and its
  // remaining wording is free.
  EXPECT_EQ(error.rfind((dir.path() / "cut.png").string() + ": ", 0), 0u) << error;

  // Writing into a folder that does not exist leaves nothing behind.
  EXPECT_FALSE(tools::png_write_palette_image(dir.path() / "no" / "out.png", sample_image(2, 2, 2), error));
  EXPECT_NE(error.find("cannot be written"), std::string::npos) << error;
}

}  // namespace
}  // namespace gfx_test
