// make-show from a folder of photos as people have them: every common kind
// of picture (an 18-megapixel camera JPEG, a PNG with transparency, WebP,
// GIF, BMP, TIFF, SVG, a 16-bit grey PNG, a wide panorama), a damaged file
// and a text file among them, and fewer pictures than the show has slots.
// The show plays to its end, the damaged file is named and skipped, the
// pictures are used again in order, and each is recognisable on screen.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>

#include "tests/support/temp_folder.h"
#include "tests/support/tool_process.h"
#include "tests/tools/show_folder_fixture.h"
#include "tools/analysis/contact_sheet.h"
#include "tools/show/show_slots.h"

namespace show_test {
namespace {

namespace fs = std::filesystem;
using tool_process::program;
using tool_process::run_shell;

// The photos, in the order their names give them, with the ImageMagick
// command line that makes each. 03 is cut short, so the show gets nine.
struct OwnPhotoFile {
  const char* name;
  std::string make;  // convert's arguments before the file name
};
const OwnPhotoFile kOwnPhotoFiles[] = {
    {"01-camera.jpg", "-size 5640x3172 gradient:orange-navy -quality 85"},
    {"02-clear.png", "-size 400x300 xc:none -fill red -draw 'circle 200,150 200,90'"},
    {"03-broken.jpg", ""},
    {"04-leaf.webp", "-size 300x300 gradient:green-yellow"},
    {"05-anim.gif", "-size 200x150 gradient:blue-white"},
    {"06-old.bmp", "-size 320x240 gradient:purple-pink"},
    {"07-scan.tif", "-size 600x800 gradient:brown-beige"},
    {"08-drawing.svg", ""},
    {"09-grey.png", "-size 256x256 gradient: -depth 16"},
    {"10-panorama.png", "-size 8000x2000 gradient:cyan-red -depth 8"},
};
const char* kOwnSvg =
    "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='30'>"
    "<rect width='40' height='30' fill='#00ff00'/><circle cx='20' cy='15' r='8' fill='#ff0000'/></svg>";

class OwnPhotos : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new test_support::TempFolder("vrede-own-photos");
    const fs::path photos = root() / "photos";
    fs::create_directories(photos);
    for (const OwnPhotoFile& p : kOwnPhotoFiles)
      if (!p.make.empty()) run_shell("convert " + p.make + " " + (photos / p.name).string());
    std::ofstream(photos / "08-drawing.svg") << kOwnSvg;
    // A JPEG cut off after its first 4000 bytes.
    run_shell("convert -size 800x600 plasma:fractal -quality 90 " + (root() / "whole.jpg").string() +
              " && head -c 4000 " + (root() / "whole.jpg").string() + " > " + (photos / "03-broken.jpg").string());
    std::ofstream(photos / "notes.txt") << "where the photos are from\n";
    write_module(root() / "song.mxm", song_without_syncs(40, 8));
    build_ = new tool_process::CommandRun(run_shell(program("vrede-tool") + " make-show " + show().string() +
                                                    " --music " + (root() / "song.mxm").string() + " --pictures " +
                                                    photos.string() + " 2>&1"));
  }
  static void TearDownTestSuite() {
    delete folder_;
    delete build_;
  }
  void SetUp() override { ASSERT_EQ(build_->status, 0) << build_->out; }

  static fs::path show() { return root() / "show"; }
  static const fs::path& root() { return folder_->path(); }

  // The colour of the pixel at (x, y) of a show picture, as its palette has it.
  static std::array<int, 3> colour_at(const std::string& slot, int x, int y) {
    const std::vector<std::uint8_t> file = read_bytes(show() / slot);
    const auto palette = pcx_palette(file);
    for (const tools::NamedPicture& p : tools::read_show_pictures(show()))
      if (p.name == slot) {
        const std::uint8_t index = p.pixels[static_cast<std::size_t>(y) * p.width + x];
        return {palette[index * 3], palette[index * 3 + 1], palette[index * 3 + 2]};
      }
    ADD_FAILURE() << slot << " not read";
    return {};
  }

  static test_support::TempFolder* folder_;
  static tool_process::CommandRun* build_;
};
test_support::TempFolder* OwnPhotos::folder_ = nullptr;
tool_process::CommandRun* OwnPhotos::build_ = nullptr;

TEST_F(OwnPhotos, TheDamagedFileIsSkippedAndNinePicturesFillTheSlotsInOrder) {
  const std::string& out = build_->out;
  EXPECT_NE(out.find("note: skipped " + (root() / "photos" / "03-broken.jpg").string() + ": cannot be read ("),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("note: 9 pictures for 25 slots; 16 slots use a picture again, in the same order"),
            std::string::npos)
      << out;
  const std::vector<tools::ShowSlot>& slots = tools::show_slots();
  const char* const readable[] = {"01-camera.jpg", "02-clear.png", "04-leaf.webp",  "05-anim.gif",    "06-old.bmp",
                                  "07-scan.tif",   "08-drawing.svg", "09-grey.png", "10-panorama.png"};
  for (std::size_t i = 0; i < slots.size(); ++i) {
    const std::string line = "make-show: " + slots[i].file + " <- " + readable[i % 9] +
                             (i < 9 ? "\n" : " (again, as " + slots[i % 9].file + ")\n");
    EXPECT_NE(out.find(line), std::string::npos) << line << out;
  }
  EXPECT_EQ(out.find("notes.txt"), std::string::npos) << out;

  const auto check = run_shell(program("vrede-tool") + " check " + show().string() + " 2>&1");
  EXPECT_EQ(check.status, 0) << check.out;
}

TEST_F(OwnPhotos, EachKindOfPictureIsRecognisableOnScreen) {
  // Slot by slot, as the files' order gives them (03 skipped).
  auto near = [](std::array<int, 3> got, std::array<int, 3> want) {
    for (int c = 0; c < 3; ++c)
      if (std::abs(got[c] - want[c]) > 40) return false;
    return true;
  };
  const struct {
    const char* slot;
    int x, y;
    std::array<int, 3> colour;
    const char* what;
  } cases[] = {
      {"dance1.pcx", 4, 4, {0, 0, 0}, "a transparent corner, on black"},
      {"dance1.pcx", 160, 100, {255, 0, 0}, "the red circle"},
      {"dance2.pcx", 160, 2, {0, 128, 0}, "the WebP's green top"},
      {"dance3.pcx", 160, 2, {0, 0, 255}, "the GIF's blue top"},
      {"ojoj.pcx", 160, 2, {128, 0, 128}, "the BMP's purple top"},
      {"spring2.pcx", 160, 100, {255, 0, 0}, "the SVG's red circle, drawn"},
      {"spring2.pcx", 60, 100, {0, 255, 0}, "the SVG's green ground"},
      {"spring3.pcx", 160, 100, {128, 128, 128}, "the grey PNG's middle grey"},
      {"spring4.pcx", 160, 68, {0, 255, 255}, "the panorama's cyan top, a third down the screen"},
      {"spring4.pcx", 160, 131, {255, 0, 0}, "the panorama's red bottom"},
      {"spring4.pcx", 160, 60, {0, 0, 0}, "black above the panorama"},
  };
  for (const auto& c : cases) {
    const auto got = colour_at(c.slot, c.x, c.y);
    EXPECT_TRUE(near(got, c.colour)) << c.slot << ": " << c.what << ": " << got[0] << " " << got[1] << " " << got[2];
  }
}

}  // namespace
}  // namespace show_test
