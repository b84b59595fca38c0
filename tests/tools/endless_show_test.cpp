// vrede with a show whose music never lets it end: the headless run stops
// with the wait's message and leaves no file; the window says so in its own
// words and plays on; a show that ends is not touched. (That the window's
// playback says it once and plays on is tested without a window in
// tests/host/playback_test.cpp.)
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/support/tool_process.h"
#include "tests/support/virtual_display.h"
#include "tests/tools/show_folder_fixture.h"
#include "tools/analysis/show_verdicts.h"

namespace show_test {
namespace {

namespace fs = std::filesystem;
using tool_process::program;
using tool_process::run_shell;

class EndlessShow : public ShowFolderTest {
 protected:
  // The default pictures with a song of 4 orders of 8 rows (3.84 s) that
  // sets no sync value: the show waits for sync 1 after the logo's fade.
  fs::path never_ending_show() {
    const fs::path data = copy_default_data("never");
    write_module(data / "vrede.mxm", song_without_syncs(4, 8));
    return data;
  }
};

TEST_F(EndlessShow, HeadlessStopsAfterTheSongPlayedTwiceNamingTheSyncAndLeavesNoFile) {
  const fs::path data = never_ending_show();
  const fs::path wav = path("show.wav"), video = path("show.mp4"), still = path("still.png");
  const auto run = run_shell(program("vrede") + " --no-gus --data " + data.string() + " --wav " + wav.string() +
                             " --video " + video.string() + " --snapshot 20=" + still.string() + " 2>&1");
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_NE(run.out.find("waits for sync 1 after 0:00.9; the music never sets it"), std::string::npos) << run.out;
  // The wait begins in the song's first play; the second play ends where
  // the third begins: 2 x 3.84 s after the first tick, which comes when the
  // BIOS timer period running at the player's start is over (65536 counts).
  // The run stops there, and the message tells that time.
  EXPECT_NE(run.out.find("stopped at 0:07.7"), std::string::npos) << run.out;
  for (const fs::path& f : {wav, video, still}) {
    EXPECT_FALSE(fs::exists(f)) << f;
    EXPECT_FALSE(fs::exists(f.string() + ".part")) << f;
  }
  // Not a moment earlier: a run bounded just before that time ends there.
  const auto bounded = run_shell(program("vrede") + " --no-gus --data " + data.string() + " --until 7.7 --wav " +
                                 wav.string() + " 2>&1");
  EXPECT_EQ(bounded.status, 0) << bounded.out;
  EXPECT_EQ(bounded.out.find("for ever"), std::string::npos) << bounded.out;
  EXPECT_TRUE(fs::exists(wav));
}

TEST_F(EndlessShow, AWaitTheMusicMissesIsNamedWithWhereTheMusicSetIt) {
  // Sync 1 comes at once and goes a row later, during the logo's fade-in:
  // the show, waiting for 1 after the fade, never sees it. The song comes
  // round without order 0, so that it never sets it again.
  tools::Module m = song_without_syncs(4, 8);
  m.patterns[0].put(0, {.channel = 1, .effect = tools::effect::S, .param = 1});
  m.patterns[0].put(1, {.channel = 1, .effect = tools::effect::S, .param = 0});
  m.restart = 1;  // the song goes round without its first order
  const fs::path data = copy_default_data("missed");
  write_module(data / "vrede.mxm", m);
  const auto run = run_shell(program("vrede") + " --data " + data.string() + " --wav " + path("a.wav").string() + " 2>&1");
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_NE(run.out.find("waits for sync 1 after 0:00.9; the music sets it at 0:00.0, before the show waits for it, and not again"), std::string::npos)
      << run.out;
  EXPECT_FALSE(fs::exists(path("a.wav")));
}

TEST_F(EndlessShow, AShowThatEndsIsNotTouched) {
  const auto run = run_shell(program("vrede") + " --data " + tool_process::default_data_dir().string() +
                             " --until 5 --wav " + path("a.wav").string() + " 2>&1");
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.out.find("for ever"), std::string::npos) << run.out;
  EXPECT_TRUE(fs::exists(path("a.wav")));
}

// The verdict is kept in the cache folder and taken from there by the next
// run: the same message, the same stop. A kept verdict is taken only for
// the bytes it was made for, and a file that does not hold a whole verdict
// is made again.
TEST_F(EndlessShow, TheVerdictIsKeptForTheSameModuleAndProgramOnly) {
  const fs::path data = never_ending_show();
  const fs::path cache = path("cache");
  const std::string command = "XDG_CACHE_HOME=" + cache.string() + " " + program("vrede") + " --no-gus --data " +
                              data.string() + " --wav " + path("show.wav").string() + " 2>&1";
  const auto first = run_shell(command);
  EXPECT_EQ(first.status, 1) << first.out;
  EXPECT_NE(first.out.find("stopped at 0:07.7"), std::string::npos) << first.out;
  std::vector<fs::path> kept;
  for (const auto& entry : fs::directory_iterator(cache / "vrede")) kept.push_back(entry.path());
  ASSERT_EQ(kept.size(), 1u);
  const auto again = run_shell(command);
  EXPECT_EQ(again.status, 1);
  EXPECT_EQ(again.out, first.out);
  // Cut short: the verdict is made again, and the same.
  const std::vector<std::uint8_t> whole = read_bytes(kept[0]);
  write_bytes(kept[0], std::vector<std::uint8_t>(whole.begin(), whole.end() - 4));
  EXPECT_EQ(run_shell(command).out, first.out);
  EXPECT_EQ(read_bytes(kept[0]), whole);

  // In the process: a verdict found for its module, none for one byte more.
  tools::ShowVerdicts where{path("verdicts"), "a-program"};
  std::vector<std::uint8_t> module = read_bytes(data / "vrede.mxm");
  EXPECT_FALSE(tools::find_verdict(where, module));
  tools::keep_verdict(where, module, host::EndlessShow{1234, "waits for ever"});
  const auto found = tools::find_verdict(where, module);
  ASSERT_TRUE(found && *found);
  EXPECT_EQ((*found)->give_up, 1234u);
  EXPECT_EQ((*found)->message, "waits for ever");
  tools::ShowVerdicts other_program = where;
  other_program.program = "another-program";
  EXPECT_FALSE(tools::find_verdict(other_program, module));
  module.push_back(0);
  EXPECT_FALSE(tools::find_verdict(where, module));
  tools::keep_verdict(where, module, std::nullopt);
  const auto ends = tools::find_verdict(where, module);
  ASSERT_TRUE(ends);
  EXPECT_FALSE(*ends);
}

TEST_F(EndlessShow, TheWindowSaysSoInItsOwnWordsAndPlaysOn) {
  if (run_shell("command -v Xvfb && command -v xdotool").status != 0) GTEST_SKIP() << "needs Xvfb and xdotool";
  tool_process::VirtualDisplay display;
  ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
  const std::string x = "DISPLAY=" + display.name() + " ";
  const fs::path data = never_ending_show();
  tool_process::CommandRun run;
  // (SDL's libraries keep allocations to the end, which the sanitizer build
  // would report at the program's exit.)
  std::thread window([&] {
    run = run_shell(x + "ASAN_OPTIONS=detect_leaks=0 SDL_AUDIODRIVER=dummy SDL_RENDER_DRIVER=software " +
                    program("vrede") + " --no-gus --data " + data.string() + " 2>&1");
  });
  std::string id;
  for (int i = 0; i < 600 && id.empty(); ++i) {
    id = run_shell(x + "xdotool search --name '^VREDE' 2>/dev/null | head -1").out;
    id = id.substr(0, id.find('\n'));
    if (id.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // Ten seconds on runs the show past the stop time (7.7 s) at once, where
  // the window, instead of stopping, says so and plays on; back and on again
  // replays it past there without a second message.
  auto at = [&](const std::string& time) {
    for (int i = 0; i < 600; ++i) {
      if (run_shell(x + "xdotool getwindowname " + id + " 2>/dev/null").out.find("VREDE  " + time) == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  };
  if (!id.empty()) {
    for (const char* key : {"Right", "Home", "Right"}) {
      run_shell(x + "xdotool key --window " + id + " " + key);
      EXPECT_TRUE(at(std::string(key) == "Home" ? "0:0" : "0:1")) << key;
    }
    run_shell(x + "xdotool key --window " + id + " ctrl+c 2>/dev/null");  // the window may go before the keys are up
  }
  window.join();
  ASSERT_FALSE(id.empty()) << "no window: " << run.out;
  EXPECT_EQ(run.status, 130) << run.out;  // closed by Ctrl+C: the show had not stopped by itself
  const std::string message =
      "vrede: the show waits for sync 1 after 0:00.9; the music never sets it, so the show would wait for ever (the "
      "song has played through twice); the show runs on until you close the window\n";
  const std::size_t said = run.out.find(message);
  EXPECT_NE(said, std::string::npos) << run.out;
  EXPECT_EQ(run.out.find(message, said + 1), std::string::npos) << run.out;
}

}  // namespace
}  // namespace show_test
