// The live window under a virtual X server (Xvfb) with SDL's dummy sound
// driver: the picture in the window, keys reaching the program, the last
// screen kept, and Ctrl+C. The playback's seeks and messages themselves are
// tested without a window (playback_test.cpp).
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

#include "host/files/png_file.h"
#include "host/headless.h"
#include "host/live.h"
#include "platform/vga.h"
#include "tests/host/host_fixture.h"
#include "tests/host/test_programs.h"
#include "tests/support/tool_process.h"
#include "tests/support/virtual_display.h"

// SDL and the X libraries keep some allocations to the end of the process.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libX11\nleak:libxcb\nleak:libSDL2\nleak:libdbus\nleak:libGL\nleak:libEGL\nleak:libgallium\n"
         "leak:libLLVM\nleak:swrast_dri\nleak:libglapi\nleak:libXi\nleak:libXext\nleak:libXcursor\n"
         "leak:libmd\nleak:libbsd\nleak:libXdmcp\nleak:libXau\nleak:libXrandr\nleak:libXfixes\nleak:libGLX_mesa\n";
}

namespace host_test {
namespace {

using namespace std::chrono_literals;

bool read_png_rgb(const std::filesystem::path& path, host::RgbImage& image) {
  std::string error;
  return host::read_png(path, image, error);
}

bool have(const char* tool) { return !command_output(std::string("command -v ") + tool).empty(); }

using tool_process::VirtualDisplay;

// SDL loads the X libraries itself and unloads them at SDL_Quit; kept loaded,
// what they hold to the end is still known by its library's name.
void keep_x_libraries_loaded() {
  for (const char* name : {"libX11.so.6", "libXext.so.6", "libXcursor.so.1", "libXi.so.6", "libXrandr.so.2",
                           "libXfixes.so.3", "libXss.so.1", "libxkbcommon.so.0", "libGL.so.1", "libGLX_mesa.so.0",
                           "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"})
    dlopen(name, RTLD_NOW | RTLD_NODELETE);
}

class Live : public HostTest {
 protected:
  void SetUp() override {
    keep_x_libraries_loaded();
    if (!have("Xvfb") || !have("xdotool") || !have("import")) GTEST_SKIP() << "needs Xvfb, xdotool and imagemagick";
    display_ = std::make_unique<VirtualDisplay>();
    ASSERT_FALSE(display_->name().empty()) << "Xvfb did not start";
    setenv("DISPLAY", display_->name().c_str(), 1);
    unsetenv("SDL_VIDEODRIVER");
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // SDL's own drawing, as a virtual display has no graphics card (and a
    // software OpenGL driver unloads itself with allocations still held).
    setenv("SDL_RENDER_DRIVER", "software", 1);
    reset_key_seen();
  }
  void TearDown() override {
    // A test that failed while the window still waits for a key ends it as
    // Ctrl+C would, instead of waiting for ever.
    if (thread_.joinable() && !done_) std::raise(SIGINT);
    if (thread_.joinable()) thread_.join();
    display_.reset();
  }

  void start(void (*program)(), platform::MachineConfig config = quiet()) {
    options_.screenshot_folder = screenshots_.empty() ? dir() : screenshots_;
    thread_ = std::thread([this, program, config] {
      result_ = host::run_live(program, config, options_, font());
      done_ = true;
    });
  }
  // The window's id once it is there. The waits are long because a loaded
  // machine running the sanitizer build can take many seconds for a window.
  std::string window() {
    for (int i = 0; i < 600 && !done_; ++i) {
      std::string id = command_output("xdotool search --name '^VREDE' 2>/dev/null | head -1");
      if (!id.empty()) return id.substr(0, id.find('\n'));
      std::this_thread::sleep_for(100ms);
    }
    return {};
  }
  host::RgbImage screenshot(const std::string& id, const std::string& name) {
    // The grab can hang when the window goes away under it on a loaded
    // machine; a grab that takes too long counts as not yet readable.
    std::filesystem::remove(file(name));
    command_output("timeout 20 import -window " + id + " " + file(name).string());
    host::RgbImage image;
    std::string error;
    if (!host::read_png(file(name), image, error)) image = {};  // not yet readable: an empty picture
    return image;
  }
  static platform::MachineConfig quiet() {
    platform::MachineConfig config;
    config.card = false;
    config.echo_console = false;
    return config;
  }
  void key(const std::string& id, const std::string& keys) { command_output("xdotool key --window " + id + " " + keys); }
  std::string title(const std::string& id) { return command_output("xdotool getwindowname " + id + " 2>/dev/null"); }
  // Waits until the title bar has `text`.
  bool title_shows(const std::string& id, const std::string& text) {
    return wait_for([&] { return title(id).find(text) != std::string::npos; });
  }
  template <typename F>
  bool wait_for(F condition) {
    for (int i = 0; i < 600 && !condition(); ++i) std::this_thread::sleep_for(100ms);
    return condition();
  }

  host::LiveOptions options_;
  std::filesystem::path screenshots_;  // where F12 saves (the test's folder when empty)
  host::LiveResult result_;
  std::atomic<bool> done_{false};
  std::unique_ptr<VirtualDisplay> display_;
  std::thread thread_;
};

TEST_F(Live, WindowShowsThePictureKeysReachTheProgramAndTheLastScreenStays) {
  options_.scale = 3;
  start(picture_until_key);
  std::string id = window();
  ASSERT_FALSE(id.empty()) << "no window; the run ended: " << done_ << ", " << result_.error;
  // 960 x 720: each 10 x 10 block of the picture is 30 x 36 window pixels;
  // the middle of each shows the block's colour.
  const host::RgbImage expected = expected_picture(1);
  auto wrong_blocks = [&](const host::RgbImage& shot) {
    if (shot.width != 960 || shot.height != 720) return -1;
    int wrong = 0;
    for (int by = 0; by < 20; ++by) {
      for (int bx = 0; bx < 32; ++bx) {
        const std::uint8_t* want = &expected.rgb[(static_cast<std::size_t>(by * 10 + 5) * 320 + bx * 10 + 5) * 3];
        const std::uint8_t* got = &shot.rgb[(static_cast<std::size_t>(by * 36 + 18) * 960 + bx * 30 + 15) * 3];
        for (int c = 0; c < 3; ++c) wrong += std::abs(want[c] - got[c]) > 2;
      }
    }
    return wrong;
  };
  int wrong = -1;
  // The first frames take a moment to reach the window on a slow machine.
  wait_for([&] { return (wrong = wrong_blocks(screenshot(id, "picture.png"))) == 0; });
  EXPECT_EQ(wrong, 0) << "the window does not show the picture (-1: not 960 x 720)";
  EXPECT_FALSE(key_seen());

  command_output("xdotool key --window " + id + " space");
  ASSERT_TRUE(wait_for([] { return key_seen(); })) << "the key did not reach the program";
  // The program has ended; its last screen (text mode, "key") stays.
  int lit_top = 0, lit_rest = 0;
  auto count_lit = [&](const host::RgbImage& last) {
    lit_top = lit_rest = 0;
    if (last.width != 960 || last.height != 720) return;
    for (int y = 0; y < 720; ++y)
      for (int x = 0; x < 960; ++x)
        if (last.rgb[(static_cast<std::size_t>(y) * 960 + x) * 3] > 100) ++(y < 30 && x < 50 ? lit_top : lit_rest);
  };
  wait_for([&] {
    count_lit(screenshot(id, "last.png"));
    return lit_top > 20 && lit_rest < 100;
  });
  EXPECT_GT(lit_top, 20);    // "key" in the top left corner
  EXPECT_LT(lit_rest, 100);  // and at most the cursor below it, nothing else
  // Shift, Ctrl or Alt alone (as on the way to Alt+Enter) are not a key.
  command_output("xdotool key --window " + id + " Alt_L Shift_L Control_L");
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(done_) << "the window closed without a key";

  command_output("xdotool key --window " + id + " space");
  ASSERT_TRUE(wait_for([this] { return done_.load(); }));
  EXPECT_EQ(result_.end, host::LiveResult::End::program_ended);
  EXPECT_EQ(result_.status, 0);
}

TEST_F(Live, CtrlCEndsTheRunAtOnce) {
  start(picture_until_key);
  std::string id = window();
  ASSERT_FALSE(id.empty()) << "no window; the run ended: " << done_ << ", " << result_.error;
  std::this_thread::sleep_for(500ms);
  command_output("xdotool key --window " + id + " ctrl+c");
  ASSERT_TRUE(wait_for([this] { return done_.load(); }));
  EXPECT_EQ(result_.end, host::LiveResult::End::interrupted);
  EXPECT_FALSE(key_seen());
}

TEST_F(Live, CtrlCOnTheLastScreenKeepsTheEndOfTheRun) {
  struct Case {
    const char* what;
    void (*program)();
    std::optional<platform::Counts> until;
    host::LiveResult::End end;
    int status;
  } cases[] = {
      {"the program's own end, its message on the screen", fatal_after_half_a_second, std::nullopt,
       host::LiveResult::End::program_ended, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    options_.until = c.until;
    done_ = false;
    start(c.program);
    std::string id = window();
    ASSERT_FALSE(id.empty()) << "no window; the run ended: " << done_ << ", " << result_.error;
    auto lit = [&] {
      host::RgbImage shot = screenshot(id, "last.png");
      int n = 0;
      for (std::size_t i = 0; i < shot.rgb.size(); i += 3) n += shot.rgb[i] > 100;
      // More than the text cursor of the blank screen before it: the message's letters.
      return n > 150;
    };
    bool seen = false;
    EXPECT_TRUE(wait_for([&] { return seen = seen || lit(); })) << "nothing on the screen";
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(done_);
    command_output("xdotool key --window " + id + " ctrl+c");
    ASSERT_TRUE(wait_for([this] { return done_.load(); }));
    thread_.join();
    EXPECT_EQ(result_.end, c.end);
    EXPECT_EQ(result_.status, c.status);
  }
}

TEST_F(Live, UntilEndsTheRunThereWithoutAKey) {
  options_.until = platform::seconds_to_counts(1);
  start(picture_until_key);
  ASSERT_TRUE(wait_for([this] { return done_.load(); })) << "the window waited at --until";
  EXPECT_EQ(result_.end, host::LiveResult::End::until_reached);
  EXPECT_EQ(result_.status, 0);
  EXPECT_EQ(result_.length, platform::seconds_to_counts(1));
}

TEST_F(Live, AWindowIsNeverLargerThanTheScreen) {
  // The virtual screen is 1280 x 1024; --scale 12 would be 3840 x 2880.
  options_.scale = 12;
  start(picture_until_key);
  std::string id = window();
  ASSERT_FALSE(id.empty()) << "no window; the run ended: " << done_ << ", " << result_.error;
  std::string geometry = command_output("xdotool getwindowgeometry " + id);
  int w = 0, h = 0;
  auto at = geometry.find("Geometry: ");
  ASSERT_NE(at, std::string::npos) << geometry;
  ASSERT_EQ(std::sscanf(geometry.c_str() + at, "Geometry: %dx%d", &w, &h), 2) << geometry;
  EXPECT_EQ(w, 1280);  // the largest whole scale that fits: 4
  EXPECT_EQ(h, 960);
  key(id, "ctrl+c");
  EXPECT_TRUE(wait_for([this] { return done_.load(); }));
}

TEST_F(Live, NoSoundDeviceIsNeeded) {
  // A sound driver that is not there: the show plays in silence, with the
  // card or without it.
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  for (const bool card : {false, true}) {
    SCOPED_TRACE(card ? "card" : "no card");
    platform::MachineConfig config = quiet();
    config.card = card;
    options_.until = platform::seconds_to_counts(0.5);
    done_ = false;
    start(picture_until_key, config);
    ASSERT_TRUE(wait_for([this] { return done_.load(); }));
    thread_.join();
    EXPECT_EQ(result_.end, host::LiveResult::End::until_reached) << result_.error;
    EXPECT_EQ(result_.length, platform::seconds_to_counts(0.5));
  }
}

// vrede where the sound library finds no device (ALSA asked for a card that
// is not there, which it would complain of in lines of its own): one line
// says so, and the show plays to --until in silence with status 0.
TEST_F(Live, NoSoundDeviceIsOneLineAndASilentShow) {
  // (SDL's libraries keep allocations to the end, which the sanitizer build
  // would report at the program's exit.)
  const auto r = tool_process::run_both("ASAN_OPTIONS=detect_leaks=0 SDL_AUDIODRIVER=alsa AUDIODEV=hw:99 timeout 120 " +
                                        tool_process::program("vrede") + " --data " +
                                        tool_process::default_data_dir().string() + " --until 1");
  EXPECT_EQ(r.status, 0) << r.out;
  const std::string line = "vrede: no sound device (ALSA: Couldn't open audio device: ";
  ASSERT_EQ(r.out.rfind(line, 0), 0u) << r.out;
  EXPECT_NE(r.out.find("): the show plays in silence\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("ALSA lib"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.substr(r.out.find('\n') + 1), "Loading mod.\n") << r.out;
}

// F12 into a folder where it cannot be written: the title bar says so, with
// the file's name and the reason, not only standard error.
TEST_F(Live, TheTitleBarSaysWhenTheScreenCannotBeSaved) {
  std::ofstream(file("not-a-folder")) << "x";  // a file where the folder should be: not even root writes in it
  screenshots_ = file("not-a-folder");
  start(picture_until_key);
  std::string id = window();
  ASSERT_FALSE(id.empty()) << "no window; the run ended: " << done_ << ", " << result_.error;
  ASSERT_TRUE(title_shows(id, "VREDE  0:0"));
  key(id, "F12");
  EXPECT_TRUE(title_shows(id, "  screen not saved: vrede-0m0")) << title(id);
  EXPECT_TRUE(title_shows(id, ".png: cannot be written (Not a directory)")) << title(id);
  key(id, "ctrl+c");
  ASSERT_TRUE(wait_for([this] { return done_.load(); }));
  thread_.join();
  EXPECT_TRUE(result_.screenshots.empty());
}

TEST_F(Live, NoPlayerKeyReachesTheProgram) {
  start(picture_until_key);
  std::string id = window();
  ASSERT_FALSE(id.empty()) << "no window; the run ended: " << done_ << ", " << result_.error;
  ASSERT_TRUE(title_shows(id, "VREDE  0:0"));
  // Pause and go on, every seek, the key list on and off, a screen saved,
  // the volume up and down: the program waiting for a key sees none.
  for (const char* keys : {"p p", "Pause Pause", "Right", "Left", "Next", "Prior", "Home", "h h", "F1 F1", "F12",
                           "plus minus", "KP_Add KP_Subtract", "equal"}) {
    key(id, keys);
    std::this_thread::sleep_for(150ms);
    EXPECT_FALSE(key_seen()) << keys;
    EXPECT_FALSE(done_) << keys;
  }
  key(id, "space");
  ASSERT_TRUE(wait_for([] { return key_seen(); })) << "a key for the program did not reach it";
  key(id, "space");
  ASSERT_TRUE(wait_for([this] { return done_.load(); }));
  thread_.join();
  EXPECT_EQ(result_.screenshots.size(), 1u);
}

TEST_F(Live, PauseHoldsThePictureAndSeeksLandOnTheSnapshotsFrame) {
  // The reference: headless snapshots of the same program at 10 and 20 s
  // (the scroller, which moves at every retrace).
  host::HeadlessOptions reference;
  reference.auto_key = false;
  reference.until = platform::seconds_to_counts(21);
  reference.snapshots = {{platform::seconds_to_counts(10), file("at10.png")},
                         {platform::seconds_to_counts(20), file("at20.png")}};
  ASSERT_EQ(host::render_headless(pictures_then_scroller, quiet(), reference, font()).end,
            host::HeadlessResult::End::until_reached);
  host::RgbImage at10, at20;
  ASSERT_TRUE(read_png_rgb(file("at10.png"), at10));
  ASSERT_TRUE(read_png_rgb(file("at20.png"), at20));

  options_.scale = 2;
  start(pictures_then_scroller);
  std::string id = window();
  ASSERT_FALSE(id.empty()) << "no window; the run ended: " << done_ << ", " << result_.error;
  ASSERT_TRUE(title_shows(id, "VREDE  0:01"));
  key(id, "p");
  ASSERT_TRUE(title_shows(id, "paused"));
  // Paused, the picture stands still.
  std::this_thread::sleep_for(200ms);
  host::RgbImage first = screenshot(id, "first.png");
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(screenshot(id, "second.png"), first) << "the picture moved while paused";
  EXPECT_NE(title(id).find("VREDE  0:01"), std::string::npos) << title(id);

  // From the start, 10 s on: exactly the snapshot at 10 s, saved by F12.
  key(id, "Home");
  ASSERT_TRUE(title_shows(id, "VREDE  0:00"));
  key(id, "Right");
  ASSERT_TRUE(title_shows(id, "VREDE  0:10"));
  key(id, "F12");
  const auto saved = dir() / host::screenshot_name(platform::seconds_to_counts(10));
  ASSERT_TRUE(wait_for([&] { return std::filesystem::exists(saved); })) << saved;
  host::RgbImage shot;
  ASSERT_TRUE(read_png_rgb(saved, shot));
  EXPECT_TRUE(shot == at10) << "F12 at 10 s is not the snapshot at 10 s";
  // On to 20 s and back to 10 s, which replays the run from power on.
  key(id, "Right");
  ASSERT_TRUE(title_shows(id, "VREDE  0:20"));
  key(id, "F12");
  const auto saved20 = dir() / host::screenshot_name(platform::seconds_to_counts(20));
  ASSERT_TRUE(wait_for([&] { return std::filesystem::exists(saved20); }));
  ASSERT_TRUE(read_png_rgb(saved20, shot));
  EXPECT_TRUE(shot == at20) << "F12 at 20 s is not the snapshot at 20 s";
  key(id, "Left");
  ASSERT_TRUE(title_shows(id, "VREDE  0:10"));
  key(id, "F12");
  const auto again = dir() / ("vrede-0m10.000s-2.png");
  ASSERT_TRUE(wait_for([&] { return std::filesystem::exists(again); }));
  ASSERT_TRUE(read_png_rgb(again, shot));
  EXPECT_TRUE(shot == at10) << "back at 10 s is not the snapshot at 10 s";

  // Going on, the picture moves and the clock runs again.
  key(id, "p");
  ASSERT_TRUE(title_shows(id, "VREDE  0:11"));
  EXPECT_EQ(title(id).find("paused"), std::string::npos);
  EXPECT_FALSE(done_);
  key(id, "ctrl+c");
  EXPECT_TRUE(wait_for([this] { return done_.load(); }));
}

TEST_F(Live, StopSignalEndsTheRunAsInterrupted) {
  // SIGINT (Ctrl+C on the terminal, or kill -INT) half a second into the show.
  set_raised_signal({SIGINT, 35, false});
  start(raise_signal_program);
  ASSERT_TRUE(wait_for([this] { return done_.load(); }));
  EXPECT_EQ(result_.end, host::LiveResult::End::interrupted);
}

TEST_F(Live, NoDisplayIsAClearMessage) {
  // No display named, and one named that is not there.
  for (const char* display : {static_cast<const char*>(nullptr), ":65000"}) {
    SCOPED_TRACE(display ? display : "none");
    if (display)
      setenv("DISPLAY", display, 1);
    else
      unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    start(picture_until_key);
    thread_.join();
    EXPECT_EQ(result_.end, host::LiveResult::End::unavailable);
    EXPECT_NE(result_.error.find("no display"), std::string::npos) << result_.error;
    if (display) {
      EXPECT_NE(result_.error.find("DISPLAY=:65000 does not answer"), std::string::npos) << result_.error;
    }
  }
}

}  // namespace
}  // namespace host_test
