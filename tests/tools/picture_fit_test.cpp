// Pictures made to fit the show: the screen box a picture of any shape gets
// on a 4:3 monitor, and png2pcx --fit and --palette-of on a photograph.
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

}  // namespace
}  // namespace show_test
