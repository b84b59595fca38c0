// Pictures made to fit the show: the screen box a picture of any shape gets
// on a 4:3 monitor, png2pcx --fit and --palette-of on a photograph, pictures
// of extreme shapes scaled whole, and transparency on a background colour.
#include <gtest/gtest.h>

#include "tests/support/tool_process.h"
#include "tests/tools/show_folder_fixture.h"
#include "tools/show/picture_fit.h"

namespace show_test {
namespace {

namespace fs = std::filesystem;
using tool_process::program;
using tool_process::run_shell;

// The 256-colour palette at the end of a PCX file; the last column and row
// of its picture, from the header.
std::array<std::uint8_t, 768> palette_of(const std::vector<std::uint8_t>& file) {
  std::array<std::uint8_t, 768> p{};
  if (file.size() >= 769) std::copy(file.end() - 768, file.end(), p.begin());
  return p;
}
std::pair<int, int> size_of(const std::vector<std::uint8_t>& file) {
  return {file[8] | file[9] << 8, file[10] | file[11] << 8};  // xmax, ymax: one less than the size
}

TEST(PictureFit, APictureKeepsItsShapeOnTheMonitorAndIsCentred) {
  const struct {
    int width, height;
    tools::ScreenBox box;
  } cases[] = {
      {640, 480, {0, 0, 320, 200}},    // 4:3 fills the screen
      {1000, 500, {0, 33, 320, 133}},  // 2:1: full width, two thirds of the height
      {480, 640, {70, 0, 180, 200}},   // 3:4 standing: 9/16 of the width
      {320, 200, {0, 16, 320, 167}},   // square pixels of 16:10 on a 4:3 monitor
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    const tools::ScreenBox box = tools::fit_box(c.width, c.height);
    EXPECT_EQ(box.width, c.box.width);
    EXPECT_NEAR(box.height, c.box.height, 1);
    EXPECT_EQ(box.x, (tools::kScreenWidth - box.width) / 2);
    EXPECT_EQ(box.y, (tools::kScreenHeight - box.height) / 2);
  }
}

class Png2PcxFit : public ShowFolderTest {};

TEST_F(Png2PcxFit, APhotographIsFittedAndTakesAnotherPicturesPalette) {
  write_png(path("photo.png"), synthetic_photo(640, 480, 5));
  const std::string tool = program("vrede-tool") + " png2pcx ";
  const fs::path ojoj = tool_process::default_data_dir() / "ojoj.pcx";

  // Too large, and too many colours, without --fit: refused with the way out.
  auto run = run_shell(tool + path("photo.png").string() + " " + path("a.pcx").string() + " 2>&1");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("640 x 480 is larger than the show's 320 x 200 screen"), std::string::npos) << run.out;
  EXPECT_FALSE(fs::exists(path("a.pcx")));

  run = run_shell(tool + "--fit " + path("photo.png").string() + " " + path("fit.pcx").string() + " 2>&1");
  ASSERT_EQ(run.status, 0) << run.out;
  const std::vector<std::uint8_t> fit = read_bytes(path("fit.pcx"));
  EXPECT_EQ(size_of(fit), std::make_pair(319, 199));

  run = run_shell(tool + "--fit " + path("photo.png").string() + " " + path("mapped.pcx").string() +
                  " --palette-of " + ojoj.string() + " 2>&1");
  ASSERT_EQ(run.status, 0) << run.out;
  const std::vector<std::uint8_t> mapped = read_bytes(path("mapped.pcx"));
  // The palette as the show puts ojoj.pcx's on the screen: 6 bits a component.
  const auto mine = palette_of(mapped), theirs = palette_of(read_bytes(ojoj));
  for (std::size_t i = 0; i < 768; ++i) ASSERT_EQ(mine[i] >> 2, theirs[i] >> 2) << i;
  EXPECT_NE(palette_of(fit), mine);
}

// The colour index at (x, y) of a 320 x 200 PCX file's picture, decoding
// its run-length rows.
std::uint8_t pcx_index_at(const std::vector<std::uint8_t>& file, int x, int y) {
  std::vector<std::uint8_t> pixels;
  for (std::size_t at = 128; at < file.size() - 769 && pixels.size() < 320u * 200u;) {
    const std::uint8_t b = file[at++];
    const std::size_t count = (b & 0xC0) == 0xC0 ? b & 0x3F : 1;
    const std::uint8_t value = (b & 0xC0) == 0xC0 ? file[at++] : b;
    pixels.insert(pixels.end(), count, value);
  }
  return pixels.at(static_cast<std::size_t>(y) * 320 + x);
}

std::array<int, 3> pcx_colour_at(const std::vector<std::uint8_t>& file, int x, int y) {
  const auto palette = palette_of(file);
  const std::uint8_t i = pcx_index_at(file, x, y);
  return {palette[i * 3], palette[i * 3 + 1], palette[i * 3 + 2]};
}

// Wide panoramas and tall strips, which the scaler once took in strips of
// rows and crashed on: scaled whole, each lands in its box with black
// around it.
TEST_F(Png2PcxFit, PanoramasAndStripsOfAnyShapeAreScaledIntoTheirBox) {
  const struct {
    int width, height;
  } shapes[] = {{8000, 2000}, {16000, 1048}, {500, 30000}};
  for (const auto& shape : shapes) {
    const std::string name = std::to_string(shape.width) + "x" + std::to_string(shape.height);
    SCOPED_TRACE(name);
    host::RgbImage picture{shape.width, shape.height, {}};
    picture.rgb.resize(static_cast<std::size_t>(shape.width) * shape.height * 3);
    for (int y = 0; y < shape.height; ++y)
      for (int x = 0; x < shape.width; ++x) {
        std::uint8_t* p = &picture.rgb[(static_cast<std::size_t>(y) * shape.width + x) * 3];
        p[0] = 200;
        p[1] = static_cast<std::uint8_t>(255 * y / shape.height);
        p[2] = 60;
      }
    write_png(path(name + ".png"), picture);
    const auto run = run_shell(program("vrede-tool") + " png2pcx --fit " + path(name + ".png").string() + " " +
                               path(name + ".pcx").string() + " 2>&1");
    ASSERT_EQ(run.status, 0) << run.out;
    const std::vector<std::uint8_t> pcx = read_bytes(path(name + ".pcx"));
    EXPECT_EQ(size_of(pcx), std::make_pair(319, 199));
    const tools::ScreenBox box = tools::fit_box(shape.width, shape.height);
    const auto inside = pcx_colour_at(pcx, box.x + box.width / 2, box.y + box.height / 2);
    EXPECT_NEAR(inside[0], 200, 12);
    EXPECT_NEAR(inside[2], 60, 12);
    const bool wide = box.width == tools::kScreenWidth;
    const auto outside = wide ? pcx_colour_at(pcx, 160, box.y - 2) : pcx_colour_at(pcx, box.x - 2, 100);
    EXPECT_EQ(outside, (std::array<int, 3>{0, 0, 0}));
  }
}

TEST_F(Png2PcxFit, TransparentPartsShowTheBackgroundColour) {
  const fs::path clear = path("clear.png");
  run_shell("convert -size 400x300 xc:none -fill '#ff0000' -draw 'circle 200,150 200,90' " + clear.string());
  const struct {
    std::string option;
    std::array<int, 3> corner;
  } cases[] = {{"", {0, 0, 0}}, {"--background white ", {255, 255, 255}}, {"--background '#2050a0' ", {32, 80, 160}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    const auto run = run_shell(program("vrede-tool") + " png2pcx --fit " + c.option + clear.string() + " " +
                               path("clear.pcx").string() + " 2>&1");
    ASSERT_EQ(run.status, 0) << run.out;
    const std::vector<std::uint8_t> pcx = read_bytes(path("clear.pcx"));
    const auto corner = pcx_colour_at(pcx, 3, 3), middle = pcx_colour_at(pcx, 160, 100);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(corner[i], c.corner[i], 4) << i;
    EXPECT_EQ(middle, (std::array<int, 3>{255, 0, 0}));
  }
  const auto run = run_shell(program("vrede-tool") + " png2pcx --fit --background pink " + clear.string() + " " +
                             path("clear.pcx").string() + " 2>&1");
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.out.find("give black, white, grey or a colour as #RRGGBB"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace show_test
