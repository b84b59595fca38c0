// The vrede command line: times, refused options, and the exit status.
#include <sndfile.h>

#include "host/cli.h"
#include "host/time_argument.h"
#include "host/video_size.h"
#include "tests/host/host_fixture.h"
#include "tests/host/test_programs.h"
#include "tests/support/tool_process.h"

namespace host_test {
namespace {

TEST(TimeArgument, SecondsOrMinutesAndSeconds) {
  // Counts run at 1193182 a second, so "12.5" gives 12.5 * 1193182 = 14914775 and "1:02.5" gives
  // 62.5 * 1193182 = 74573875. After a colon the seconds must be there and stay below 60, and the
  // minutes must be whole; signs and exponents are refused.
  struct Case {
    const char* text;
    std::optional<platform::Counts> counts;
  } cases[] = {{"12.5", 14914775},     {"0", 0},          {"1:02.5", 74573875}, {"2:00", 143181840},
               {"", std::nullopt},     {"abc", std::nullopt}, {"-1", std::nullopt}, {"1:60", std::nullopt},
               {"1.5:00", std::nullopt}, {"1e3", std::nullopt}, {"1:", std::nullopt}, {"99999999", std::nullopt}};
  // Comparing optionals checks presence and value at once: a refused text must give nullopt, not
  // zero, which "0" shows to be a valid time.
  for (const auto& c : cases) EXPECT_EQ(host::parse_time_argument(c.text), c.counts) << c.text;
}

TEST(VideoSize, EvenSizesWithinTheEncodersRange) {
  // Both sides must be even. 320 and 7680 are accepted as widths while 318 and 7682 are refused;
  // the x may be a capital, but leading zeros, blanks and trailing text are refused.
  struct Case {
    const char* text;
    int width, height;  // 0: refused
  } cases[] = {{"1920x1200", 1920, 1200}, {"320X200", 320, 200}, {"7680x4320", 7680, 4320},
               {"1281x800", 0, 0},        {"1280x801", 0, 0},    {"318x200", 0, 0},
               {"7682x4320", 0, 0},       {"1280", 0, 0},        {"1280x", 0, 0},
               {"x800", 0, 0},            {"1280x800x2", 0, 0},  {"-1280x800", 0, 0},
               {"001280x800", 0, 0},      {" 1280x800", 0, 0}};
  for (const auto& c : cases) {
    const auto size = host::parse_video_size(c.text);
    EXPECT_EQ(size.has_value(), c.width != 0) << c.text;
    // An empty optional must not be dereferenced, and a size accepted by mistake has already
    // failed the check above.
    if (size && c.width != 0) {
      EXPECT_EQ(size->width, c.width) << c.text;
      EXPECT_EQ(size->height, c.height) << c.text;
    }
  }
}

class CommandLine : public HostTest {
 protected:
  int run(std::vector<std::string> args, void (*program)() = pictures_then_scroller) {
    // The name goes in before any pointer is taken, since inserting moves the strings and would
    // leave earlier pointers stale. args is a copy that outlives the call, so argv may point
    // straight into it.
    args.insert(args.begin(), "vrede");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    return host::vrede_main(static_cast<int>(argv.size()), argv.data(), program);
  }
};

TEST_F(CommandLine, RefusesBadOptionsBeforeRunning) {
  const std::vector<std::vector<std::string>> bad = {
      {"--bogus"},
      {"--snapshot", "12"},
      {"--snapshot", "x=a.png"},
      {"--until", "soon"},
      {"--key-at", "1:75"},
      {"--gus-port", "245"},
      {"--gus-port", "300"},
      {"--scale", "0"},
      {"--volume", "1000"},
      {"--port-cost", "-1"},
      {"--port-cost", "5000"},
      {"--data", file("missing").string()},
      {"--wav", file("missing/a.wav").string()},
      {"--headless", "--video", file("missing/a.mp4").string()},
      {"--video", file("a.mp4").string(), "--video-size", "1281x800"},
      {"--wav", file("a.wav").string(), "--video-size", "640x480"},  // no video to give it to
  };
  for (const auto& args : bad) EXPECT_EQ(run(args), 2) << args[0] << " " << (args.size() > 1 ? args[1] : "");
  // Several of the refused lines name an output that could be written, such as a.mp4 with an odd
  // video size, so the empty folder shows that a refusal leaves no file behind.
  EXPECT_TRUE(std::filesystem::is_empty(dir()));
}

TEST_F(CommandLine, ExitStatusIsTheProgramsOwn) {
  EXPECT_EQ(run({"--help"}), 0);
  EXPECT_EQ(run({"--headless", "--no-gus"}, fatal_after_half_a_second), 1);
  EXPECT_EQ(run({"--headless", "--no-gus", "--key-at", "2.5"}), kPicturesExitStatus);
  // Stopped by --until: the files are complete and the status is 0.
  EXPECT_EQ(run({"--wav", file("a.wav").string(), "--until", "0:01", "--no-gus"}), 0);
  // libsndfile wants the format field zero when it opens such a file for reading.
  SF_INFO info{};
  SNDFILE* f = sf_open(file("a.wav").c_str(), SFM_READ, &info);
  ASSERT_NE(f, nullptr);
  sf_close(f);
  // One second at 44100 Hz, cut at the exact frame. info was filled by sf_open, so it stays valid
  // after the close.
  EXPECT_EQ(info.frames, 44100);
}

// A headless run with no output option plays the show, then says that it
// wrote nothing and which options keep it.
TEST_F(CommandLine, HeadlessWithoutAnOutputSaysNothingWasWritten) {
  const auto r = tool_process::run_both(tool_process::program("vrede") + " --headless --no-gus --data " + tool_process::default_data_dir().string() +
                                        " --until 1");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("vrede: rendered 0:01.0 of emulated time"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("nothing was written: no output was asked for (give --wav FILE, --video FILE.mp4 or "
                       "--snapshot TIME=FILE.png"),
            std::string::npos)
      << r.out;
}

TEST_F(CommandLine, AVolumeAbove100SaysOnceHowMuchWasClipped) {
  // The default show is loud enough for --volume 400 to clip in 20 seconds.
  struct Case {
    const char* volume;
    bool said;
  } cases[] = {{"400", true}, {"100", false}, {"50", false}};
  for (const auto& c : cases) {
    // The shell joins stderr to stdout, so the notice is found whichever stream carries it.
    const auto r = tool_process::run_shell(tool_process::program("vrede") + " --headless --data " +
                                           tool_process::default_data_dir().string() + " --wav " +
                                           file("a.wav").string() + " --until 20 --volume " + c.volume + " 2>&1");
    EXPECT_EQ(r.status, 0) << r.out;
    const auto at = r.out.find("samples were too loud and were clipped");
    EXPECT_EQ(at != std::string::npos, c.said) << c.volume << ": " << r.out;
    if (c.said) {
      // The sentence found is 38 characters long, with its own "clipped" at offset 31; searching
      // from 40 passes it and finds only a repeat.
      EXPECT_EQ(r.out.find("clipped", at + 40), std::string::npos) << "said more than once: " << r.out;
    }
  }
}

TEST_F(CommandLine, SummaryStartsOnALineOfItsOwn) {
  int status = 0;
  // The lambda hands the exit status out by reference, as terminal_output returns the text.
  std::string out = terminal_output(file("terminal.txt"),
                                    [&] { status = run({"--headless", "--no-gus"}, slow_message_without_line_end); });
  EXPECT_EQ(status, 1);
  // The program's message leaves its line open, so the newline expected here has to come from the
  // summary's side.
  EXPECT_NE(out.find(std::string(kOpenLineMessage) + "\nvrede: rendered"), std::string::npos) << out;
}

}  // namespace
}  // namespace host_test
