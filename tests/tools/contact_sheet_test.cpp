// The contact sheet: which frame stands for each scene, and the sheet made
// of them, on made-up frames and on the whole show with the default data.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "demo/main.h"
#include "gfx/pcx.h"
#include "host/console_font.h"
#include "host/frame_image.h"
#include "host/files/png_file.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/vga.h"
#include "player/player.h"
#include "tools/analysis/contact_sheet.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tool_process.h"

namespace fs = std::filesystem;

namespace {

using tool_process::build_dir;

// --- The choice of frames, on made-up frames ------------------------------

// A mode 13h frame: `pixels` and every colour index c shown as (c, c, c)
// scaled by level / 63.
struct MadeFrame {
  std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(64000, 0);
  std::array<std::uint8_t, 768> dac{};
  void set_level(int level) {
    for (int c = 0; c < 256; ++c)
      for (int k = 0; k < 3; ++k) dac[static_cast<std::size_t>(3 * c + k)] = static_cast<std::uint8_t>((c % 64) * level / 63);
  }
  platform::Frame frame(std::uint64_t number) const {
    return {number * 1000, number, 0x13, pixels.data(), nullptr, dac.data(), 0, 0};
  }
};

MadeFrame picture(std::uint8_t a, std::uint8_t b, int level) {
  MadeFrame f;
  std::fill(f.pixels.begin(), f.pixels.begin() + 32000, a);
  std::fill(f.pixels.begin() + 32000, f.pixels.end(), b);
  f.set_level(level);
  return f;
}

TEST(SceneFramePicker, KeepsTheFullyVisibleFrameOfEachNewScene) {
  host::ConsoleFont font;  // no text frames here
  tools::SceneFramePicker picker(font);
  std::uint64_t n = 0;
  auto add = [&](const MadeFrame& f, std::uint8_t sync) { picker.add(f.frame(++n), sync); };

  // Sync 0: picture A fades in, then stays: its last frame stands for it (6).
  for (int level : {16, 32, 48, 63, 63, 63}) add(picture(10, 20, level), 0);
  // Sync 1: A fades out to black: nothing new.
  for (int level : {48, 32, 0, 0}) add(picture(10, 20, level), 1);
  // Sync 2: A still shown a frame after the change, then B (14).
  add(picture(10, 20, 63), 2);
  for (int i = 0; i < 3; ++i) add(picture(30, 40, 63), 2);
  // Sync 3: B redrawn, unchanged: nothing new.
  for (int i = 0; i < 3; ++i) add(picture(30, 40, 63), 3);
  // Sync 4: a cleared screen flashes and fades: its brightest frame (19).
  for (int level : {12, 63, 40, 20, 20}) add(picture(60, 60, level), 4);
  // Sync 5: A again exactly as before: a repeat, left out.
  for (int i = 0; i < 2; ++i) add(picture(10, 20, 63), 5);
  // Sync 6: B with other colours is a scene of its own (26).
  for (int i = 0; i < 2; ++i) add(picture(30, 40, 50), 6);

  std::vector<tools::SceneFrame> scenes = picker.take();
  std::vector<std::uint64_t> numbers;
  std::vector<int> syncs;
  for (const auto& s : scenes) {
    numbers.push_back(s.number);
    syncs.push_back(s.sync);
    EXPECT_EQ(s.time, s.number * 1000);
    EXPECT_EQ(s.image.width, 320);
  }
  EXPECT_EQ(numbers, (std::vector<std::uint64_t>{6, 14, 19, 26}));
  EXPECT_EQ(syncs, (std::vector<int>{0, 2, 4, 6}));
}

// --- The whole show -------------------------------------------------------

// The sync value that brings each picture on screen, by the scene script.
const std::map<std::string, std::set<int>> kShownAt = {
    {"vasklogo.pcx", {0}}, {"dance1.pcx", {2, 5}},  {"dance2.pcx", {3}},   {"dance3.pcx", {4}},
    {"ojoj.pcx", {8}},     {"spring.pcx", {9, 96}}, {"spring2.pcx", {10, 97}}, {"spring3.pcx", {11, 98}},
    {"spring4.pcx", {12, 99}}, {"vasko1.pcx", {16}}, {"brum.pcx", {17}}, {"tm.pcx", {18}},
    {"tm1_2.pcx", {19}},   {"tm2.pcx", {20}},       {"elit1.pcx", {32}},  {"elit2.pcx", {33}},
    {"elit3.pcx", {34}},   {"elit4.pcx", {35}},     {"elit5.pcx", {36}},  {"elit6.pcx", {37}},
    {"love.pcx", {48}},    {"love2.pcx", {49}},     {"love3.pcx", {50}},  {"love4.pcx", {51}},
    {"vasko.pcx", {80}},   {"red flash", {7}},      {"closing scroller", {112}}, {"closing lines", {112}}};

class ShowContactSheet : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!scenes_.empty()) return;  // one run serves every suite
    std::string error;
    ASSERT_TRUE(host::load_default_console_font(font_, error)) << error;
    ASSERT_TRUE(fs::exists(build_dir() / "data" / "vrede.mxm")) << "the default data set is built into the build folder";
    error = tools::collect_show_scenes(build_dir() / "data", font_, scenes_);
    ASSERT_EQ(error, "");
  }
  static host::ConsoleFont font_;
  static std::vector<tools::SceneFrame> scenes_;
};
host::ConsoleFont ShowContactSheet::font_;
std::vector<tools::SceneFrame> ShowContactSheet::scenes_;

TEST_F(ShowContactSheet, HasEachSceneOnceInTheScriptsOrderFullyVisible) {
  ASSERT_GE(scenes_.size(), 10u);
  std::vector<std::string> labels;
  for (const auto& s : scenes_) labels.push_back(s.label);

  // The fixed start of the script, and the closing at the end.
  const std::vector<std::string> start = {"vasklogo.pcx", "dance1.pcx", "dance2.pcx", "dance3.pcx", "red flash",
                                          "ojoj.pcx",     "spring.pcx", "spring2.pcx", "spring3.pcx", "spring4.pcx"};
  EXPECT_TRUE(std::equal(start.begin(), start.end(), labels.begin())) << ::testing::PrintToString(labels);
  EXPECT_EQ(labels[labels.size() - 2], "closing scroller");
  EXPECT_EQ(labels.back(), "closing lines");

  // Every picture of the show, each at a sync value that shows it.
  for (const auto& [label, syncs] : kShownAt)
    EXPECT_NE(std::find(labels.begin(), labels.end(), label), labels.end()) << label << " has no tile";
  for (const auto& s : scenes_) {
    auto shown = kShownAt.find(s.label);
    ASSERT_NE(shown, kShownAt.end()) << s.label;
    EXPECT_TRUE(shown->second.count(s.sync)) << s.label << " at sync " << int(s.sync);
  }

  // Not one of them caught in a fade: each picture is in the full colours
  // of one of the show's palettes.
  platform::MachineConfig config;
  config.echo_console = false;
  config.data_dir = build_dir() / "data";
  platform::Machine machine(config);
  std::vector<gfx::Palette> palettes;
  for (const char* name : {"vasklogo", "dance1", "dance2", "dance3", "ojoj", "vasko"}) {
    palettes.emplace_back();
    gfx::pcx_load_palette((std::string("data\\") + name + ".pcx").c_str(), palettes.back());
  }
  for (const auto& s : scenes_) {
    if (s.screen.mode != 0x13 || s.label == "red flash") continue;
    bool full = std::any_of(palettes.begin(), palettes.end(), [&](const gfx::Palette& p) {
      return std::equal(p.begin(), p.end(), s.screen.dac.begin());
    });
    EXPECT_TRUE(full) << s.label << " at " << s.time << " is not shown in full colour";
  }

  // The flash is caught at full red.
  auto flash = std::find(labels.begin(), labels.end(), "red flash") - labels.begin();
  EXPECT_EQ(scenes_[static_cast<std::size_t>(flash)].image.rgb[0], 255);
}

TEST_F(ShowContactSheet, TilesAreTheEmulatedFramesTheyStandFor) {
  // The show once more, its frames caught by number as the VGA shows them.
  std::map<std::uint64_t, host::RgbImage> caught;
  for (const auto& s : scenes_)
    if (!s.after_end) caught[s.number];
  host::RgbImage final_screen;
  {
    platform::MachineConfig config;
    config.card = false;
    config.echo_console = false;
    config.data_dir = build_dir() / "data";
    platform::Machine machine(config);
    player::player_reset_state();
    bool graphics = false, key = false;
    machine.vga().set_frame_sink([&](const platform::Frame& f) {
      graphics = graphics || f.mode == 0x13;
      if (auto it = caught.find(f.number); it != caught.end()) it->second = host::frame_image(f, font_);
    });
    machine.keyboard().set_test_observer([&] {
      if (graphics && !key && machine.vga().mode() == 3) {
        key = true;
        machine.schedule(machine.now() + 2 * platform::kPitHz, [&] { machine.keyboard().press({}); });
      }
    });
    machine.set_deadline(platform::seconds_to_counts(600));
    ASSERT_EQ(machine.run(demo::program_main), 0);
    final_screen = host::frame_image(machine.vga().current_frame(machine.now()), font_);
  }

  const int columns = 5;
  const host::RgbImage sheet = tools::contact_sheet(scenes_, columns, font_);
  const int n = static_cast<int>(scenes_.size());
  EXPECT_EQ(sheet.width, 8 + std::min(n, columns) * 328);
  EXPECT_EQ(sheet.height, 8 + (n + columns - 1) / columns * 228);

  for (std::size_t i = 0; i < scenes_.size(); ++i) {
    const auto& s = scenes_[i];
    const host::RgbImage& frame = s.after_end ? final_screen : caught[s.number];
    ASSERT_FALSE(frame.rgb.empty()) << s.label;
    // Pictures are their frame dot for dot; a text screen is its frame halved.
    const host::RgbImage expected = s.screen.mode == 0x13 ? frame : tools::tile_image(frame);
    ASSERT_EQ(expected.width, 320);
    ASSERT_EQ(expected.height, 200);
    const tools::TilePlace at = tools::tile_place(i, columns);
    bool same = true;
    for (int y = 0; y < 200 && same; ++y)
      same = std::equal(expected.rgb.begin() + y * 320 * 3, expected.rgb.begin() + (y + 1) * 320 * 3,
                        sheet.rgb.begin() + ((at.y + y) * sheet.width + at.x) * 3);
    EXPECT_TRUE(same) << "tile " << i << " (" << s.label << ") differs from frame " << s.number;
    // Its caption is drawn in the strip below it.
    const auto strip = sheet.rgb.begin() + ((at.y + 200) * sheet.width + at.x) * 3;
    bool drawn = false;
    for (int y = 0; y < tools::kCaptionHeight && !drawn; ++y)
      drawn = std::any_of(strip + y * sheet.width * 3, strip + y * sheet.width * 3 + 320 * 3,
                          [](std::uint8_t v) { return v > 100; });
    EXPECT_TRUE(drawn) << "tile " << i << " has no caption";
  }
}

// --- The command ----------------------------------------------------------

// vrede-tool contact-sheet with `arguments`: both streams and the exit status.
tool_process::CommandRun run_contact_sheet(const std::string& arguments) {
  return tool_process::run_both(tool_process::program("vrede-tool") + " contact-sheet " + arguments);
}

using tool_process::file_bytes;

// Each test writes its files in a folder of its own.
class ContactSheetCommand : public ShowContactSheet {
 protected:
  const test_support::TempFolder scratch{"vrede-sheet"};
  const fs::path& dir = scratch.path();
};

class ContactSheetRefusals : public ::testing::Test {
 protected:
  const test_support::TempFolder scratch{"vrede-sheet"};
  const fs::path& dir = scratch.path();
};

TEST_F(ContactSheetCommand, WritesTheSheetOfTheRunBitForBit) {
  const fs::path out = dir / "sheet.png";
  tool_process::CommandRun r = run_contact_sheet(out.string() + " --data " + (build_dir() / "data").string() + " --columns 3");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find(std::to_string(scenes_.size()) + " scenes"), std::string::npos) << r.out;

  // The same bytes as the sheet of this process's own run.
  const fs::path here = dir / "here.png";
  std::string error;
  ASSERT_TRUE(host::write_png(here, tools::contact_sheet(scenes_, 3, font_), error)) << error;
  EXPECT_TRUE(file_bytes(out) == file_bytes(here));
}

TEST_F(ContactSheetRefusals, RefusesWhatItCannotUse) {
  const fs::path out = dir / "sheet.png";
  // No such folder.
  tool_process::CommandRun r = run_contact_sheet(out.string() + " --data " + (dir / "nowhere").string());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find((dir / "nowhere").string() + ": no such folder"), std::string::npos) << r.out;
  // A name that is not a PNG's.
  r = run_contact_sheet((dir / "sheet.jpg").string() + " --data " + (build_dir() / "data").string());
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.out.find("sheet.jpg: a contact sheet's name must end in .png"), std::string::npos) << r.out;
  // A file where the folder should be.
  r = run_contact_sheet(out.string() + " --data " + (build_dir() / "data" / "vasko.pcx").string());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("vasko.pcx: is not a folder"), std::string::npos) << r.out;
  // A folder that lacks one picture: the program's own message.
  const fs::path data = dir / "data";
  fs::create_directories(data);
  for (const auto& entry : fs::directory_iterator(build_dir() / "data"))
    if (entry.path().filename() != "elit4.pcx") fs::copy_file(entry.path(), data / entry.path().filename());
  r = run_contact_sheet(out.string() + " --data " + data.string());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("exit status 1: Could not open PCX(data\\elit4.pcx)"), std::string::npos) << r.out;
  // A sheet larger than the files this run may write (a limit of 2 KiB,
  // with the limit's signal ignored so that the write fails): named as given.
  {
    const std::string command = "(trap '' XFSZ; ulimit -f 2; " + (build_dir() / "vrede-tool").string() +
                                " contact-sheet " + out.string() + " --data " + (build_dir() / "data").string() +
                                " 2>&1)";
    const auto limited = tool_process::run_shell(command);
    EXPECT_EQ(limited.status, 1) << limited.out;
    EXPECT_NE(limited.out.find(out.string() + ": cannot be written"), std::string::npos) << limited.out;
  }
  // A tile count per row of 0.
  r = run_contact_sheet(out.string() + " --data " + (build_dir() / "data").string() + " --columns 0");
  EXPECT_EQ(r.status, 2);
  // None of them leaves a file behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1) << "only data/ is left";
}

TEST_F(ContactSheetRefusals, AStoppedRunLeavesNoFile) {
  const fs::path out = dir / "sheet.png", part = dir / "sheet.png.part";
  // Stopped once the output is under way, well before the show's end.
  const auto stopped = tool_process::stop_while_writing(
      {tool_process::program("vrede-tool"), "contact-sheet", out.string(), "--data",
       tool_process::default_data_dir().string()},
      part, std::chrono::milliseconds(0));
  EXPECT_TRUE(stopped.part_seen);
  EXPECT_EQ(stopped.status, 130);  // as an interrupted program ends
  EXPECT_FALSE(fs::exists(out));
  EXPECT_FALSE(fs::exists(part));
}

}  // namespace
