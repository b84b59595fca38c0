// vrede --edit-cues in a window under a virtual X server: paused at an exact
// moment by the seek keys, C brings the next scene change to the row
// playing there and B takes it a row earlier; closing the window writes the
// cues into the show folder's module and cues.txt, whose time comment is
// the time the module now sets the value at. Its key list (F1) names the
// editor's keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <thread>

#include "host/console_font.h"
#include "host/files/png_file.h"
#include "tests/host/host_fixture.h"
#include "tests/host/overlay_text.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tool_process.h"
#include "tests/support/virtual_display.h"

namespace host_test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

bool have(const char* tool) { return !command_output(std::string("command -v ") + tool).empty(); }

class CueEditorWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!have("Xvfb") || !have("xdotool")) GTEST_SKIP() << "needs Xvfb and xdotool";
    display_ = std::make_unique<tool_process::VirtualDisplay>();
    ASSERT_FALSE(display_->name().empty()) << "Xvfb did not start";
    fs::copy(tool_process::default_data_dir(), show_, fs::copy_options::recursive);
  }
  void TearDown() override {
    if (run_.joinable()) {
      if (!window_.empty()) key("ctrl+c");
      run_.join();
    }
    display_.reset();
  }
  std::string x(const std::string& command) { return command_output("DISPLAY=" + display_->name() + " " + command); }
  void key(const std::string& keys) { x("xdotool key --window " + window_ + " " + keys); }
  std::string title() { return x("xdotool getwindowname " + window_ + " 2>/dev/null"); }
  // Waits until the title matches `pattern`; its last match.
  std::smatch title_matching(const std::string& pattern) {
    const std::regex re(pattern);
    std::smatch match;
    for (int i = 0; i < 600; ++i) {
      title_ = title();
      if (std::regex_search(title_, match, re)) return match;
      std::this_thread::sleep_for(100ms);
    }
    ADD_FAILURE() << "the title never matched " << pattern << "; it is: " << title_;
    return match;
  }

  // vrede --edit-cues on the show folder, its window found.
  void open_editor() {
    run_ = std::thread([this] {
      result_ = tool_process::run_shell("DISPLAY=" + display_->name() +
                                        " SDL_AUDIODRIVER=dummy SDL_RENDER_DRIVER=software " +
                                        tool_process::program("vrede") + " --edit-cues " + show_.string() + " 2>&1");
    });
    for (int i = 0; i < 600 && window_.empty(); ++i) {
      window_ = x("xdotool search --name '^VREDE' 2>/dev/null | head -1");
      window_ = window_.substr(0, window_.find('\n'));
      if (window_.empty()) std::this_thread::sleep_for(100ms);
    }
  }

  const test_support::TempFolder folder_{"vrede-cue-editor"};
  const fs::path show_ = folder_.path() / "show";
  std::unique_ptr<tool_process::VirtualDisplay> display_;
  std::thread run_;
  tool_process::CommandRun result_;
  std::string window_, title_;
};

TEST_F(CueEditorWindow, KeysMoveTheNextSceneChangeToTheMomentAndClosingWritesThem) {
  open_editor();
  ASSERT_FALSE(window_.empty()) << "no window";
  title_matching("next cue 1 at ");

  // Paused, back to the start, then 10 seconds on: exactly 0:10.000.
  key("p");
  title_matching("paused");
  key("Home");
  title_matching("VREDE  0:00 ");
  key("Right");
  title_matching("VREDE  0:10 .*paused");
  key("c");
  const std::smatch set = title_matching(R"(set cue (\d+) at 0:(\d\d\.\d) \((\d+):(\d+)\))");
  ASSERT_EQ(set.size(), 5u);
  const std::string value = set[1], order = set[3];
  const int row = std::stoi(set[4]);
  const double at = std::stod(set[2]);
  EXPECT_GE(at, 9.8);   // the row that plays at 10.0 s began within a row's length
  EXPECT_LE(at, 10.0);
  key("b");
  const std::string moved = "moved cue " + value + " at ";
  title_matching(moved + R"(.*\()" + order + ":" + std::to_string(row - 1) + R"(\))");
  EXPECT_NE(title_.find("(not saved)"), std::string::npos) << title_;

  key("ctrl+c");
  run_.join();
  window_.clear();
  EXPECT_NE(result_.out.find("vrede: wrote " + (show_ / "cues.txt").string()), std::string::npos) << result_.out;

  // The cue file and the module agree on where the value now comes.
  const std::string cue_line = order + ":" + std::to_string(row - 1) + " " + value;
  const std::string cues = tool_process::file_bytes(show_ / "cues.txt");
  const std::smatch line = [&] {
    std::smatch m;
    std::regex_search(cues, m, std::regex("\n" + cue_line + R"( +# 0:(\d\d\.\d))"));
    return m;
  }();
  ASSERT_EQ(line.size(), 2u) << cue_line << " not in:\n" << cues;
  const auto syncs = tool_process::run_shell(tool_process::program("vrede-tool") + " syncs " +
                                             (show_ / "vrede.mxm").string());
  const std::smatch sync = [&] {
    std::smatch m;
    std::regex_search(syncs.out, m, std::regex(R"((\d+\.\d+),)" + order + "," + std::to_string(row - 1) + "," + value));
    return m;
  }();
  ASSERT_EQ(sync.size(), 2u) << syncs.out;
  EXPECT_NEAR(std::stod(sync[1]), std::stod(line[1]), 0.1);  // the comment to a tenth
  EXPECT_LT(std::stod(sync[1]), at);
  const auto check = tool_process::run_shell(tool_process::program("vrede-tool") + " check " + show_.string());
  EXPECT_EQ(check.status, 0) << check.out;
}

TEST_F(CueEditorWindow, TheKeyListNamesTheEditorsKeys) {
  if (!have("import")) GTEST_SKIP() << "needs imagemagick";
  host::ConsoleFont font;
  std::string error;
  ASSERT_TRUE(host::load_default_console_font(font, error)) << error;
  open_editor();
  ASSERT_FALSE(window_.empty()) << "no window";
  title_matching("next cue 1 at ");
  key("p");
  title_matching("paused");
  key("F1");
  // The window's picture at the emulated screen's own size (graphics or
  // text), read back: a row of the list names the editor's keys.
  const fs::path shot = folder_.path() / "list.png";
  const std::string cue_line = "C, B, S      cue here / back / save";
  std::vector<std::string> rows;
  auto shows_cue_keys = [&] {
    fs::remove(shot);
    x("timeout 20 import -window " + window_ + " " + shot.string());
    host::RgbImage image;
    if (!host::read_png(shot, image, error)) return false;
    for (const auto& [w, h] : {std::pair{320, 200}, std::pair{720, 400}}) {
      rows = overlay_text(sampled(image, w, h), font);
      if (!rows.empty() && rows.front().rfind("Player keys", 0) == 0) break;
    }
    return std::any_of(rows.begin(), rows.end(), [&](const std::string& r) { return r.rfind(cue_line, 0) == 0; });
  };
  bool shown = false;
  for (int i = 0; i < 100 && !(shown = shows_cue_keys()); ++i) std::this_thread::sleep_for(100ms);
  std::string read;
  for (const std::string& r : rows) read += r + "\n";
  EXPECT_TRUE(shown) << "the key list reads:\n" << read;
}

}  // namespace
}  // namespace host_test
