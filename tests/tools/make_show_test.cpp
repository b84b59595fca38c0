// make-show from photographs (PNG and JPEG) and a song that the test makes: the show plays
// to its end, every picture is on screen at its first showing in the
// colours of its own PCX file and close to its source, the cue file it
// wrote builds the same show again in place without touching the user's
// own files there, and a build that fails leaves nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <set>

#include "host/console_font.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tool_process.h"
#include "tests/tools/show_folder_fixture.h"
#include "tools/analysis/contact_sheet.h"
#include "tools/show/picture_fit.h"
#include "tools/show/picture_quantise.h"
#include "tools/show/picture_source.h"
#include "tools/show/show_builder.h"
#include "tools/show/show_slots.h"

namespace show_test {
namespace {

namespace fs = std::filesystem;
using tool_process::program;
using tool_process::run_shell;

constexpr int kPhotos = 25;
constexpr int kPhotoWidth = 640, kPhotoHeight = 480;

// The PSNR floor of a picture on screen against its source scaled to the
// screen. What the floor allows is the loss of the colour reduction: these
// photographs carry grain of +-4 in every component, twenty of them of
// colours all over the cube share one palette of 256 entries, and the
// dithering adds noise of its own on the DAC's 64 steps. That measures
// 25.2 to 26.1 dB for the shared palette and 26.1 to 27.5 dB for a picture
// with a palette of its own; the floors leave 3 dB for another version of
// the quantiser. A wrong picture measures about 8 dB.
constexpr double kSharedPaletteFloor = 22.0;
constexpr double kOwnPaletteFloor = 23.0;

// Two of the photographs are JPEG files, the others PNG.
bool is_jpeg(int i) { return i == 2 || i == 12; }

std::string photo_name(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "photo%02d.%s", i, is_jpeg(i) ? "jpg" : "png");
  return name;
}

double psnr(const host::RgbImage& a, const host::RgbImage& b) {
  double sum = 0;
  for (std::size_t i = 0; i < a.rgb.size(); ++i) {
    const double d = static_cast<double>(a.rgb[i]) - b.rgb[i];
    sum += d * d;
  }
  const double mse = sum / static_cast<double>(a.rgb.size());
  return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

// The screen as RGB, each palette entry as the DAC shows it.
host::RgbImage screen_rgb(const host::FrameCopy& screen) {
  host::RgbImage out;
  out.width = tools::kScreenWidth;
  out.height = tools::kScreenHeight;
  out.rgb.resize(screen.pixels.size() * 3);
  for (std::size_t i = 0; i < screen.pixels.size(); ++i)
    for (int c = 0; c < 3; ++c) {
      const unsigned dac = screen.dac[screen.pixels[i] * 3 + c] & 63;
      out.rgb[i * 3 + c] = static_cast<std::uint8_t>(dac << 2 | dac >> 4);
    }
  return out;
}

// One show built for the whole suite: 25 photographs at 640 x 480 and a
// song of 40 orders (38.4 s) without sync values, given as an XM song.
class MadeShow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new test_support::TempFolder("vrede-made-show");
    fs::create_directories(root() / "photos");
    for (int i = 0; i < kPhotos; ++i) {
      const fs::path png = root() / (std::to_string(i) + ".png");
      write_png(is_jpeg(i) ? png : root() / "photos" / photo_name(i), synthetic_photo(kPhotoWidth, kPhotoHeight, i));
      if (is_jpeg(i))
        run_shell("convert " + png.string() + " -quality 95 " + (root() / "photos" / photo_name(i)).string());
    }
    write_module(root() / "song.mxm", song_without_syncs(40, 8));
    export_run_ = new tool_process::CommandRun(run_shell(program("vrede-tool") + " export " + (root() / "song.mxm").string() +
                                                         " -o " + song().string() + " 2>&1"));
    build_ = new tool_process::CommandRun(run_shell(program("vrede-tool") + " make-show " + show().string() +
                                                    " --music " + song().string() + " --pictures " +
                                                    (root() / "photos").string() + " 2>&1"));
  }
  static void TearDownTestSuite() {
    delete folder_;
    delete export_run_;
    delete build_;
  }
  void SetUp() override {
    ASSERT_EQ(export_run_->status, 0) << export_run_->out;
    ASSERT_EQ(build_->status, 0) << build_->out;
  }

  static fs::path song() { return root() / "song.xm"; }
  static fs::path show() { return root() / "show"; }

  static const fs::path& root() { return folder_->path(); }
  static test_support::TempFolder* folder_;
  static tool_process::CommandRun* export_run_;
  static tool_process::CommandRun* build_;
};
test_support::TempFolder* MadeShow::folder_ = nullptr;
tool_process::CommandRun* MadeShow::export_run_ = nullptr;
tool_process::CommandRun* MadeShow::build_ = nullptr;

TEST_F(MadeShow, PlaysToItsEndWithEachPictureInItsOwnColoursAtItsFirstShowing) {
  EXPECT_NE(build_->out.find("the song sets no sync values; "), std::string::npos) << build_->out;
  host::ConsoleFont font;
  std::string error;
  ASSERT_TRUE(host::load_default_console_font(font, error)) << error;
  std::vector<tools::SceneFrame> scenes;
  ASSERT_EQ(tools::collect_show_scenes(show(), font, scenes), "");
  ASSERT_FALSE(scenes.empty());
  EXPECT_EQ(scenes.back().label, "closing lines");  // the show got to its end

  const std::vector<tools::NamedPicture> pictures = tools::read_show_pictures(show());
  ASSERT_EQ(pictures.size(), tools::show_slots().size());
  std::set<std::string> shared;
  for (const tools::PaletteGroup& g : tools::palette_groups(true))
    if (g.members.size() > 1) shared.insert(g.members.begin(), g.members.end());

  for (std::size_t slot = 0; slot < tools::show_slots().size(); ++slot) {
    const std::string& name = tools::show_slots()[slot].file;
    SCOPED_TRACE(name);
    const tools::SceneFrame* first = nullptr;
    for (const tools::SceneFrame& s : scenes)
      if (s.label == name) {
        first = &s;
        break;
      }
    ASSERT_NE(first, nullptr) << "never on screen";
    const tools::NamedPicture& picture = pictures[slot];
    ASSERT_EQ(picture.name, name);
    EXPECT_EQ(first->screen.pixels, picture.pixels);
    const auto palette = pcx_palette(read_bytes(show() / name));
    bool own_colours = true;
    for (std::size_t i = 0; i < 768; ++i) own_colours = own_colours && first->screen.dac[i] == palette[i] >> 2;
    EXPECT_TRUE(own_colours) << "shown in colours other than its file's";

    host::RgbImage source;
    ASSERT_TRUE(tools::read_fitted_picture(root() / "photos" / photo_name(static_cast<int>(slot)), source, error))
        << error;
    const double figure = psnr(screen_rgb(first->screen), source);
    EXPECT_GE(figure, shared.count(name) ? kSharedPaletteFloor : kOwnPaletteFloor);
  }
}

TEST_F(MadeShow, ChecksAsPlayingToItsEndAndItsCueFileBuildsTheSameShowAgain) {
  const auto check = run_shell(program("vrede-tool") + " check " + show().string() + " 2>&1");
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_NE(check.out.find("palettes agree"), std::string::npos) << check.out;
  EXPECT_EQ(check.out.find("warning"), std::string::npos) << check.out;

  // The cues placed: in the order the script waits for them, loop A's end
  // after its pictures, the last one 112.
  const std::vector<std::uint8_t> cues = read_bytes(show() / "cues.txt");
  const std::string text(cues.begin(), cues.end());
  const std::size_t v9 = text.find(" 9 "), v13 = text.find(" 13 "), v112 = text.find(" 112 ");
  ASSERT_NE(v112, std::string::npos) << text;
  EXPECT_LT(v9, v13);
  EXPECT_LT(v13, v112);

  // The reprise shows the spring pictures in their own colours: vasko.pcx
  // shares their palette.
  EXPECT_NE(check.out.find("spring.pcx comes back in the last scene in the colours of vasko.pcx (the same palette)"),
            std::string::npos)
      << check.out;

  // Built again in place from its own cue file: the same files, the cue
  // file kept, and the files of the user's own in the folder left alone.
  const fs::path again = root() / "again";
  fs::copy(show(), again);
  write_bytes(again / "notes.txt", {'m', 'i', 'n', 'e', '\n'});
  fs::create_directories(again / "extra");
  write_bytes(again / "extra" / "a.txt", {'x'});
  const auto rebuild = run_shell(program("vrede-tool") + " make-show " + again.string() + " --music " +
                                 song().string() + " --pictures " + (root() / "photos").string() + " --cues " +
                                 (again / "cues.txt").string() + " 2>&1");
  ASSERT_EQ(rebuild.status, 0) << rebuild.out;
  std::size_t files = 0;
  for (const auto& entry : fs::directory_iterator(show())) {
    ++files;
    EXPECT_EQ(read_bytes(again / entry.path().filename()), read_bytes(entry.path())) << entry.path().filename();
  }
  EXPECT_EQ(files, 28u);  // the module, 25 pictures, the cues, the marker
  EXPECT_EQ(read_bytes(again / "notes.txt"), std::vector<std::uint8_t>({'m', 'i', 'n', 'e', '\n'}));
  EXPECT_EQ(read_bytes(again / "extra" / "a.txt"), std::vector<std::uint8_t>({'x'}));
}

TEST_F(MadeShow, FailuresLeaveNoFolderAndAFolderOfTheUsersIsRefused) {
  const fs::path none = root() / "none", foreign = root() / "foreign";
  fs::create_directories(none);
  write_bytes(none / "notes.txt", {'a'});
  fs::create_directories(foreign);
  write_bytes(foreign / "vrede.mxm", {'m', 'i', 'n', 'e'});
  write_module(root() / "short.mxm", song_without_syncs(4, 8));
  fs::path map = root() / "bad-map.txt";
  write_bytes(map, {'s', 'u', 'n', '.', 'p', 'c', 'x', ' ', 'a', '.', 'p', 'n', 'g', '\n'});
  const std::string photos = (root() / "photos").string();
  const struct {
    std::string args, message;
    fs::path out = {};
  } cases[] = {
      {"--music " + song().string() + " --pictures " + none.string(), "holds no pictures (PNG, JPEG"},
      {"--music " + (root() / "short.mxm").string() + " --pictures " + photos, "a show needs"},
      {"--music " + song().string() + " --pictures " + photos + " --map " + map.string(), "no slot 'sun.pcx'"},
      {"--music " + (root() / "photos" / photo_name(0)).string() + " --pictures " + photos, "is a PNG picture, not a song"},
      {"--music " + song().string() + " --pictures " + photos,
       foreign.string() + ": exists and was not made by make-show; nothing in it was changed", foreign},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const fs::path out = c.out.empty() ? root() / "failed" : c.out;
    const auto run = run_shell(program("vrede-tool") + " make-show " + out.string() + " " + c.args + " 2>&1");
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find(c.message), std::string::npos) << run.out;
    EXPECT_EQ(fs::exists(out), !c.out.empty());
    for (const auto& entry : fs::directory_iterator(root()))
      EXPECT_EQ(entry.path().filename().string().find(".part"), std::string::npos) << entry.path();
  }
  EXPECT_EQ(read_bytes(foreign / "vrede.mxm"), std::vector<std::uint8_t>({'m', 'i', 'n', 'e'}));
  EXPECT_EQ(std::distance(fs::directory_iterator(foreign), fs::directory_iterator()), 1);
}

class ShowPictures : public ShowFolderTest {};

TEST(ShowPalettes, TheRepriseColoursOptionPutsVaskoWithThePicturesItShowsAgain) {
  auto group_of = [](bool reprise, const std::string& member) {
    for (const tools::PaletteGroup& g : tools::palette_groups(reprise))
      for (const std::string& m : g.members)
        if (m == member) return g.owner;
    return std::string();
  };
  EXPECT_EQ(group_of(false, "spring.pcx"), "ojoj.pcx");
  EXPECT_EQ(group_of(false, "vasko.pcx"), "vasko.pcx");
  EXPECT_EQ(group_of(false, "dance2.pcx"), "dance2.pcx");
  EXPECT_EQ(group_of(true, "vasko.pcx"), "ojoj.pcx");
  EXPECT_EQ(group_of(true, "love4.pcx"), "ojoj.pcx");
}

TEST_F(ShowPictures, SlotsAreFilledInOrderWithReuseAndAMapNamesAnyOfThem) {
  std::vector<fs::path> pool;
  for (int i = 0; i < 9; ++i) pool.push_back(path("p" + std::to_string(i) + ".png"));
  const std::vector<tools::ShowSlot>& slots = tools::show_slots();

  // Nine pictures for 25 slots: in order, again from the first after the
  // ninth, each reuse naming the slot that had the picture first.
  auto assignment = tools::fill_slots({}, pool);
  ASSERT_EQ(assignment.size(), slots.size());
  for (std::size_t i = 0; i < slots.size(); ++i) {
    SCOPED_TRACE(slots[i].file);
    EXPECT_EQ(assignment[i].slot, slots[i].file);
    EXPECT_EQ(assignment[i].source, pool[i % 9]);
    EXPECT_EQ(assignment[i].first_slot, i < 9 ? "" : slots[i % 9].file);
  }

  // A map naming two slots, one of them by a name without .pcx: those two
  // get theirs, the others the pool in order from its start.
  write_png(path("logo.png"), synthetic_photo(8, 8, 1));
  write_png(path("last.png"), synthetic_photo(8, 8, 2));
  const std::string map = "# two slots of my own\nvasklogo logo.png\nvasko.pcx   last.png\n";
  write_bytes(path("map.txt"), std::vector<std::uint8_t>(map.begin(), map.end()));
  const auto mapped = tools::read_picture_map(dir_, path("map.txt"));
  ASSERT_EQ(mapped.size(), 2u);
  assignment = tools::fill_slots(mapped, pool);
  std::size_t next = 0;
  for (const tools::SlotAssignment& a : assignment) {
    SCOPED_TRACE(a.slot);
    if (a.slot == "vasklogo.pcx")
      EXPECT_EQ(a.source, path("logo.png"));
    else if (a.slot == "vasko.pcx")
      EXPECT_EQ(a.source, path("last.png"));
    else
      EXPECT_EQ(a.source, pool[next++ % pool.size()]);
  }

  // A line naming no slot or a missing file gives its line number.
  const struct {
    std::string text, message;
  } wrong[] = {
      {"vasko.pcx last.png\nsun.pcx logo.png\n", "map.txt:2: no slot 'sun.pcx'"},
      {"love.pcx gone.png\n", "map.txt:1: " + path("gone.png").string() + ": no such file"},
      {"love.pcx last.png\nlove last.png\n", "map.txt:2: love.pcx is given a picture twice"},
  };
  for (const auto& w : wrong) {
    write_bytes(path("map.txt"), std::vector<std::uint8_t>(w.text.begin(), w.text.end()));
    try {
      tools::read_picture_map(dir_, path("map.txt"));
      ADD_FAILURE() << "taken: " << w.text;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(w.message), std::string::npos) << e.what();
    }
  }
}

TEST_F(ShowPictures, WithoutDitheringEachColourTakesOneEntryOfThePalette) {
  // A palette from a photograph, and a picture of flat blocks of colours it
  // does not hold: dithered, a block is a mix of entries; plain, each block
  // is one entry throughout.
  tools::Palette8 palette;
  std::string error;
  ASSERT_TRUE(tools::build_shared_palette({synthetic_photo(64, 40, 3)}, palette, error)) << error;
  host::RgbImage blocks;
  blocks.width = 64;
  blocks.height = 16;
  const std::uint8_t colours[4][3] = {{200, 40, 90}, {30, 170, 120}, {90, 90, 230}, {250, 220, 15}};
  for (int y = 0; y < blocks.height; ++y)
    for (int x = 0; x < blocks.width; ++x)
      for (int c = 0; c < 3; ++c) blocks.rgb.push_back(colours[x / 16][c]);
  std::vector<std::uint8_t> plain, dithered;
  ASSERT_TRUE(tools::remap_picture(blocks, palette, false, plain, error)) << error;
  ASSERT_TRUE(tools::remap_picture(blocks, palette, true, dithered, error)) << error;
  std::size_t mixed = 0;
  for (int b = 0; b < 4; ++b) {
    std::set<std::uint8_t> plain_entries, dithered_entries;
    for (int y = 0; y < blocks.height; ++y)
      for (int x = b * 16; x < b * 16 + 16; ++x) {
        plain_entries.insert(plain[y * blocks.width + x]);
        dithered_entries.insert(dithered[y * blocks.width + x]);
      }
    EXPECT_EQ(plain_entries.size(), 1u) << "block " << b;
    if (dithered_entries.size() > 1) ++mixed;
  }
  EXPECT_GT(mixed, 0u);
}

}  // namespace
}  // namespace show_test
