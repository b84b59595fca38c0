// PNG files: palette PNGs keep indices and palette, other PNGs get a palette
// of their colours, any PNG reads as RGB, refusals name the file.
#include "host/files/png_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "tests/host/host_fixture.h"

namespace host_test {
namespace {

class PngFileTest : public HostTest {};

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
    EXPECT_EQ(back.palette8, image.palette8);
  }
}

TEST_F(PngFileTest, RgbPngGetsAPaletteOfItsColoursOrIsRefused) {
  if (std::system("command -v convert >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick's convert is not installed";
  for (int colours : {256, 257}) {
    SCOPED_TRACE(colours);
    std::vector<std::uint8_t> rgb;
    for (int i = 0; i < 20 * 20; ++i) {
      const int c = i % colours;
      rgb.insert(rgb.end(), {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8), 9});
    }
    {
      std::ofstream out(dir() / "in.rgb", std::ios::binary);
      out.write(reinterpret_cast<const char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
    }
    const auto png = dir() / "rgb.png";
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
  EXPECT_EQ(error.rfind((dir() / "cut.png").string() + ": ", 0), 0u) << error;

  // Writing into a folder that does not exist leaves nothing behind.
  EXPECT_FALSE(host::write_palette_png(dir() / "no" / "out.png", sample_image(2, 2, 2), error));
  EXPECT_NE(error.find("cannot be written"), std::string::npos) << error;
}

}  // namespace
}  // namespace host_test
