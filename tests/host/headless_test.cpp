// The headless renderer on small programs: what it writes (read back with
// FFmpeg's ffprobe, libsndfile and libpng), when, and what it refuses.
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <sstream>
#include <thread>

#include "host/headless.h"
#include "host/files/png_file.h"
#include "host/progress.h"
#include "host/stop_signal.h"
#include "platform/bios.h"
#include "platform/cpu.h"
#include "platform/ports.h"
#include "platform/vga.h"
#include "tests/host/host_fixture.h"
#include "tests/host/test_programs.h"

namespace host_test {
namespace {

using platform::Counts;
using platform::kPitHz;
using platform::Vga;

platform::MachineConfig quiet_machine() {
  platform::MachineConfig config;
  config.card = false;
  config.echo_console = false;
  return config;
}

// The start of retrace n plus half a frame: a moment inside frame n.
Counts inside_frame(std::uint64_t n) { return (Vga::retrace_start(n) + Vga::retrace_start(n + 1)) / 2; }

// When the pictures-then-scroller program ends after a key pressed at t: at
// the first retrace at or after it.
Counts end_after_key(Counts t) {
  std::uint64_t n = Vga::retraces_until(t);
  return Vga::retrace_start(n) == t ? t : Vga::retrace_start(n + 1);
}

sf_count_t sound_frames(const std::filesystem::path& path, int& rate, int& channels) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) return -1;
  sf_close(f);
  rate = info.samplerate;
  channels = info.channels;
  return info.frames;
}

class Headless : public HostTest {};

// FFmpeg's libraries are loaded for a video only: a run that writes sound
// alone does not pay for them at start-up.
TEST_F(Headless, LoadsTheVideoLibrariesOnlyForAVideo) {
  auto loaded = [] { return command_output("cat /proc/" + std::to_string(::getpid()) + "/maps").find("libavcodec") != std::string::npos; };
  ASSERT_FALSE(loaded());
  host::HeadlessOptions options;
  options.audio_file = file("show.wav");
  options.until = inside_frame(10);
  host::HeadlessResult r = render_headless(pictures_then_scroller, quiet_machine(), options, font());
  ASSERT_EQ(r.end, host::HeadlessResult::End::until_reached) << r.error;
  EXPECT_FALSE(loaded());
  options.video_file = file("show.mp4");
  r = render_headless(pictures_then_scroller, quiet_machine(), options, font());
  ASSERT_EQ(r.end, host::HeadlessResult::End::until_reached) << r.error;
  EXPECT_TRUE(loaded());
}

TEST_F(Headless, WritesSoundVideoAndSnapshotsThatReadBack) {
  const std::uint64_t picture_frame = 50;
  const Counts picture_time = inside_frame(picture_frame);
  const std::uint64_t scroll_frame = host_test::kPictureFrames + 71;  // a second into the scroller
  const Counts scroll_time = inside_frame(scroll_frame);

  host::HeadlessOptions options;
  options.audio_file = file("show.wav");
  options.video_file = file("show.mp4");
  // The screen as the retrace of the picture frame finds it.
  const Counts at_retrace = Vga::retrace_start(picture_frame) - 1;
  options.snapshots = {{picture_time, file("picture.png")}, {scroll_time, file("scroll.png")},
                       {at_retrace, file("at-retrace.png")}};
  host::HeadlessResult r = render_headless(pictures_then_scroller, quiet_machine(), options, font());

  ASSERT_EQ(r.end, host::HeadlessResult::End::program_ended) << r.error;
  EXPECT_EQ(r.status, kPicturesExitStatus);
  // The scroller starts at the last picture's retrace; the key comes 5 seconds later.
  const Counts scroller_start = Vga::retrace_start(kPictureFrames);
  ASSERT_TRUE(r.auto_key_time);
  EXPECT_EQ(*r.auto_key_time, scroller_start + host::kAutoKeyDelay);
  EXPECT_EQ(r.length, end_after_key(scroller_start + host::kAutoKeyDelay));
  EXPECT_EQ(r.written.size(), 5u);

  // Sound: as long as the run, at 44100 Hz.
  int rate = 0, channels = 0;
  EXPECT_EQ(sound_frames(file("show.wav"), rate, channels),
            static_cast<sf_count_t>(static_cast<unsigned __int128>(r.length) * 44100 / kPitHz));
  EXPECT_EQ(rate, 44100);
  EXPECT_EQ(channels, 2);
  auto wav = probe(file("show.wav"), "a:0");
  EXPECT_EQ(wav["codec_name"], "pcm_s16le");
  EXPECT_NEAR(std::stod(wav["duration"]), platform::counts_to_seconds(r.length), 0.001);

  // Video: the pictures from the power-on screen, then the last screen held
  // 3 seconds; sound alongside.
  auto video = probe(file("show.mp4"), "v:0");
  EXPECT_EQ(video["codec_name"], "h264");
  EXPECT_EQ(video["width"], "1280");
  EXPECT_EQ(video["height"], "800");
  EXPECT_EQ(video["sample_aspect_ratio"], "5:6");
  EXPECT_EQ(video["display_aspect_ratio"], "4:3");
  EXPECT_EQ(video["r_frame_rate"], "125875/1796");
  // It lasts to the end of the retrace the hold ends in.
  const std::uint64_t end_frame = Vga::retraces_until(r.length + host::kVideoHoldAtEnd) + 1;
  EXPECT_NEAR(std::stod(video["duration"]), end_frame * 1796.0 / 125875, 0.001);
  auto audio = probe(file("show.mp4"), "a:0");
  EXPECT_EQ(audio["codec_name"], "aac");
  EXPECT_EQ(audio["sample_rate"], "44100");
  EXPECT_EQ(audio["channels"], "2");
  const double expected_seconds = platform::counts_to_seconds(r.length + host::kVideoHoldAtEnd);
  EXPECT_NEAR(std::stod(probe(file("show.mp4"), "format")["duration"]), expected_seconds, 0.05);
  EXPECT_NEAR(std::stod(audio["duration"]), expected_seconds, 0.05);

  // Snapshots: exactly the screen at their moment, at its own size.
  host::RgbImage picture, scroll;
  std::string error;
  ASSERT_TRUE(host::read_png(file("picture.png"), picture, error)) << error;
  EXPECT_TRUE(picture == expected_picture(picture_frame));
  // The video shows from each retrace on the screen as that retrace found
  // it: here a new picture each time, so the video's picture from retrace 50
  // on is the one drawn after retrace 49, not the one before or after.
  host::RgbImage at_retrace_picture;
  ASSERT_TRUE(host::read_png(file("at-retrace.png"), at_retrace_picture, error)) << error;
  EXPECT_TRUE(at_retrace_picture == expected_picture(picture_frame - 1));
  auto decoded = decoded_pictures(file("show.mp4"), 320, 200, picture_frame + 5);
  ASSERT_GT(decoded.size(), picture_frame);
  const DecodedPicture& shown = decoded[picture_frame];
  EXPECT_EQ(shown.retrace, static_cast<std::int64_t>(picture_frame));
  // (The encoding leaves a mean difference of about 1.5; the neighbours differ by 16 and more.)
  EXPECT_LT(mean_difference(shown.image, at_retrace_picture), 4.0);
  EXPECT_GT(mean_difference(shown.image, expected_picture(picture_frame - 2)), 10.0);
  EXPECT_GT(mean_difference(shown.image, expected_picture(picture_frame)), 10.0);
  ASSERT_TRUE(host::read_png(file("scroll.png"), scroll, error)) << error;
  std::vector<std::uint8_t> cells(80 * 25 * 2);
  for (int i = 0; i < 80 * 25; ++i) cells[2 * i + 1] = 0x07, cells[2 * i] = ' ';
  const std::uint64_t step = scroll_frame - kPictureFrames - 1;
  for (int c = 0; c < 80; ++c) cells[2 * c] = static_cast<std::uint8_t>(scroller_char(c, step));
  auto dac = platform::default_palette_text();
  platform::Frame frame{scroll_time, scroll_frame, 3, nullptr, cells.data(), dac.data(), 0, 0};
  EXPECT_EQ(scroll.width, 720);
  EXPECT_EQ(scroll.height, 400);
  EXPECT_TRUE(scroll == host::frame_image(frame, font()));

  // Nothing is left under a temporary name.
  for (const auto& entry : std::filesystem::directory_iterator(dir()))
    EXPECT_NE(entry.path().extension(), ".part") << entry.path();
}

// A picture that stands goes to the encoder once, stamped with the retrace
// it appeared on, and the video shows it until the next one.
TEST_F(Headless, AVideoHasAPictureEachTimeTheScreenChanges) {
  const Counts key = platform::seconds_to_counts(2.0), standing = platform::seconds_to_counts(1.0);
  host::HeadlessOptions options;
  options.video_file = file("v.mp4");
  options.key_times = {key};
  options.snapshots = {{standing, file("standing.png")}, {platform::seconds_to_counts(30), file("end.png")}};
  reset_key_seen();
  auto r = render_headless(picture_until_key, quiet_machine(), options, font());
  ASSERT_EQ(r.end, host::HeadlessResult::End::program_ended) << r.error;
  const std::int64_t last_retrace = static_cast<std::int64_t>(Vga::retraces_until(r.length));
  const std::int64_t end_frame = static_cast<std::int64_t>(Vga::retraces_until(r.length + host::kVideoHoldAtEnd)) + 1;

  auto decoded = decoded_pictures(file("v.mp4"), 320, 200, 20);
  // The power-on screen, the picture from the first retrace on, the text
  // screen after the program's end; the last of them given again only on
  // the video's last few retraces.
  ASSERT_GE(decoded.size(), 4u);
  EXPECT_LE(decoded.size(), 8u);
  EXPECT_EQ(decoded[0].retrace, 0);
  EXPECT_EQ(decoded[1].retrace, 1);
  EXPECT_EQ(decoded[2].retrace, last_retrace + 1);
  for (std::size_t i = 3; i < decoded.size(); ++i) EXPECT_GT(decoded[i].retrace, end_frame - 8) << i;
  EXPECT_EQ(decoded.back().retrace, end_frame - 1);
  EXPECT_NEAR(std::stod(probe(file("v.mp4"), "v:0")["duration"]), end_frame * 1796.0 / 125875, 0.001);
  EXPECT_NEAR(std::stod(probe(file("v.mp4"), "format")["duration"]), end_frame * 1796.0 / 125875, 0.001);

  // At the snapshots' moments the video shows their pictures: the standing
  // picture, and the text screen held to the end.
  host::RgbImage snapshot, end;
  std::string error;
  ASSERT_TRUE(host::read_png(file("standing.png"), snapshot, error)) << error;
  EXPECT_LT(mean_difference(decoded[1].image, snapshot), 4.0);
  EXPECT_GT(mean_difference(decoded[0].image, snapshot), 20.0);  // a picture the check tells apart
  ASSERT_TRUE(host::read_png(file("end.png"), end, error)) << error;
  auto decoded_text = decoded_pictures(file("v.mp4"), end.width, end.height, 20);
  ASSERT_EQ(decoded_text.size(), decoded.size());
  for (std::size_t i = 2; i < decoded_text.size(); ++i) EXPECT_LT(mean_difference(decoded_text[i].image, end), 4.0) << i;
}

// Pictures far apart still get a key frame at least every 5 seconds (350
// retraces) where they change, so that a player can seek in the video.
TEST_F(Headless, AVideoOfFewPicturesHasKeyFramesToSeekTo) {
  host::HeadlessOptions options;
  options.video_file = file("v.mp4");
  auto r = render_headless(picture_each_second, quiet_machine(), options, font());
  ASSERT_EQ(r.end, host::HeadlessResult::End::program_ended) << r.error;
  ASSERT_EQ(probe(file("v.mp4"), "v:0")["time_base"], "1/125875");  // a retrace is 1796 of it
  std::istringstream packets(command_output("ffprobe -v error -select_streams v:0 -show_entries packet=pts,flags "
                                            "-of csv=p=0 '" + file("v.mp4").string() + "'"));
  std::vector<long long> keys;
  int count = 0;
  std::string line;
  while (std::getline(packets, line)) {
    ++count;
    if (line.find(",K") != std::string::npos) keys.push_back(std::atoll(line.c_str()) / 1796);  // in retraces
  }
  std::sort(keys.begin(), keys.end());
  // A picture a second for 12 seconds, the power-on screen and the end held.
  EXPECT_LT(count, kSecondPictures + 10);
  ASSERT_FALSE(keys.empty());
  EXPECT_EQ(keys.front(), 0);
  for (std::size_t i = 1; i < keys.size(); ++i) {
    EXPECT_GE(keys[i] - keys[i - 1], 350) << i;
    EXPECT_LE(keys[i] - keys[i - 1], 350 + 70) << i;
  }
  EXPECT_GE(keys.size(), 3u);
}

TEST_F(Headless, AVideoOfAnotherSizeIsStillShownAt4To3AtTheRetraceRate) {
  struct Case {
    host::VideoSize size;
    const char* aspect;  // the pixels' aspect that shows it at 4:3
  } cases[] = {{{1600, 1200}, "1:1"}, {{640, 400}, "5:6"}, {{1920, 1080}, "3:4"}, {{722, 402}, "268:361"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.size.width) + "x" + std::to_string(c.size.height));
    host::HeadlessOptions options;
    options.video_file = file("sized.mp4");
    options.video_size = c.size;
    options.until = platform::seconds_to_counts(0.5);
    ASSERT_EQ(render_headless(pictures_then_scroller, quiet_machine(), options, font()).end,
              host::HeadlessResult::End::until_reached);
    auto video = probe(file("sized.mp4"), "v:0");
    EXPECT_EQ(video["width"], std::to_string(c.size.width));
    EXPECT_EQ(video["height"], std::to_string(c.size.height));
    EXPECT_EQ(video["sample_aspect_ratio"], c.aspect);
    EXPECT_EQ(video["display_aspect_ratio"], "4:3");
    EXPECT_EQ(video["r_frame_rate"], "125875/1796");
  }
}
TEST_F(Headless, SameFilesOnEveryRun) {
  std::string bytes[2][3];
  for (int run = 0; run < 2; ++run) {
    auto sub = file("run" + std::to_string(run));
    std::filesystem::create_directories(sub);
    host::HeadlessOptions options;
    options.audio_file = sub / "a.flac";
    options.video_file = sub / "v.mp4";
    options.snapshots = {{inside_frame(30), sub / "s.png"}};
    options.key_times = {platform::seconds_to_counts(2.5)};
    auto r = render_headless(pictures_then_scroller, quiet_machine(), options, font());
    ASSERT_EQ(r.end, host::HeadlessResult::End::program_ended) << r.error;
    bytes[run][0] = file_bytes(sub / "a.flac");
    bytes[run][1] = file_bytes(sub / "v.mp4");
    bytes[run][2] = file_bytes(sub / "s.png");
  }
  for (int k = 0; k < 3; ++k) {
    EXPECT_FALSE(bytes[0][k].empty());
    EXPECT_TRUE(bytes[0][k] == bytes[1][k]) << "output " << k << " differs between runs";
  }
}

TEST_F(Headless, KeysAndTheEndOfTheRun) {
  // A scripted key in the scroller ends it at the next retrace, and no key
  // is pressed by the run itself.
  {
    host::HeadlessOptions options;
    options.key_times = {platform::seconds_to_counts(3.0)};
    auto r = render_headless(pictures_then_scroller, quiet_machine(), options, font());
    EXPECT_EQ(r.end, host::HeadlessResult::End::program_ended);
    EXPECT_EQ(r.length, end_after_key(platform::seconds_to_counts(3.0)));
    EXPECT_FALSE(r.auto_key_time);
  }
  // A key pressed during the pictures stays waiting: the scroller ends at once.
  {
    host::HeadlessOptions options;
    options.key_times = {platform::seconds_to_counts(1.0)};
    auto r = render_headless(pictures_then_scroller, quiet_machine(), options, font());
    EXPECT_EQ(r.length, Vga::retrace_start(kPictureFrames));
    EXPECT_FALSE(r.auto_key_time);
  }
  // --until bounds the run, and the sound file is exactly that long.
  {
    host::HeadlessOptions options;
    options.until = platform::seconds_to_counts(1.5);
    options.audio_file = file("until.wav");
    auto r = render_headless(pictures_then_scroller, quiet_machine(), options, font());
    EXPECT_EQ(r.end, host::HeadlessResult::End::until_reached);
    EXPECT_EQ(r.length, platform::seconds_to_counts(1.5));
    int rate, channels;
    EXPECT_EQ(sound_frames(file("until.wav"), rate, channels), 66150);
  }
  // A snapshot past the end shows the last screen.
  {
    host::HeadlessOptions options;
    options.snapshots = {{platform::seconds_to_counts(60), file("late.png")}};
    auto r = render_headless(pictures_then_scroller, quiet_machine(), options, font());
    EXPECT_EQ(r.status, 0);
    ASSERT_EQ(r.late_snapshots.size(), 1u);
    host::RgbImage late;
    std::string error;
    ASSERT_TRUE(host::read_png(file("late.png"), late, error)) << error;
    EXPECT_EQ(late.width, 720);
  }
}

TEST_F(Headless, AFailedRunLeavesNoFile) {
  // The program's error message at 0.5 s: neither the sound and video up to
  // it nor a snapshot taken before it is left, nor any temporary file.
  host::HeadlessOptions options;
  options.audio_file = file("show.wav");
  options.video_file = file("show.mp4");
  options.snapshots = {{platform::seconds_to_counts(0.2), file("early.png")},
                       {platform::seconds_to_counts(5), file("late.png")}};
  auto r = render_headless(fatal_after_half_a_second, quiet_machine(), options, font());
  EXPECT_EQ(r.end, host::HeadlessResult::End::program_ended);
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.written.empty());
  EXPECT_TRUE(std::filesystem::is_empty(dir()));
}

TEST_F(Headless, UnwritableOutputsFailBeforeTheRun) {
  struct Case {
    const char* what;
    host::HeadlessOptions options;
    std::string named;
  };
  const auto missing = file("no-such-folder");
  std::vector<Case> cases(7);
  cases[0] = {"video in a missing folder", {}, (missing / "v.mp4").string()};
  cases[0].options.video_file = missing / "v.mp4";
  cases[1] = {"sound file of an unknown kind", {}, file("a.mp3").string()};
  cases[1].options.audio_file = file("a.mp3");
  cases[2] = {"snapshot in a missing folder", {}, (missing / "s.png").string()};
  cases[2].options.snapshots = {{1000, missing / "s.png"}};
  cases[3] = {"a folder as the file", {}, dir().string()};
  cases[3].options.audio_file = dir();
  cases[4] = {"video of another kind", {}, file("v.avi").string()};
  cases[4].options.video_file = file("v.avi");
  cases[5] = {"snapshot of another kind", {}, file("s.txt").string() + ": a snapshot's name must end in .png"};
  cases[5].options.snapshots = {{1000, file("s.txt")}};
  cases[6] = {"two snapshots to one file", {}, "s.png: named for two outputs"};
  cases[6].options.snapshots = {{1000, file("s.png")}, {2000, dir() / "." / "s.png"}};
  // A good sound file beside the bad output must not stay behind either.
  cases[0].options.audio_file = cases[2].options.audio_file = file("ok.wav");
  for (auto& c : cases) {
    auto r = render_headless(pictures_then_scroller, quiet_machine(), c.options, font());
    EXPECT_EQ(r.end, host::HeadlessResult::End::failed) << c.what;
    EXPECT_NE(r.error.find(c.named), std::string::npos) << c.what << ": " << r.error;
    EXPECT_EQ(r.length, 0u) << c.what;
    EXPECT_TRUE(std::filesystem::is_empty(dir())) << c.what;
  }
}

TEST_F(Headless, ProgressLineGivesWayToTheProgramsText) {
  platform::MachineConfig config = quiet_machine();
  config.echo_console = true;
  host::HeadlessOptions options;
  options.progress = true;
  host::HeadlessResult r;
  std::string out = terminal_output(file("terminal.txt"), [&] {
    r = render_headless(slow_message_without_line_end, config, options, font());
  });
  EXPECT_EQ(r.status, 1);
  // The progress line was drawn, then cleared before the program's text,
  // which stays on its own line: not drawn over, and ended at the run's end.
  const std::size_t at = out.find(kOpenLineMessage);
  ASSERT_NE(at, std::string::npos) << out;
  EXPECT_NE(out.find("rendering"), std::string::npos) << out;
  const std::string before = out.substr(0, at);
  EXPECT_TRUE(before.ends_with("\r\033[K") || before.ends_with("\n")) << out;
  EXPECT_EQ(out.substr(at), std::string(kOpenLineMessage) + "\n") << out;
}

TEST_F(Headless, ProgressLineFitsAnEightyColumnTerminal) {
  // Longer than the terminal, the line would wrap, and each redraw would
  // leave a line behind.
  struct Case {
    std::optional<Counts> end;
    Counts now;
  } cases[] = {{std::nullopt, platform::seconds_to_counts(140.8)},
               {platform::seconds_to_counts(120), platform::seconds_to_counts(85.9)},
               {platform::seconds_to_counts(3540), platform::seconds_to_counts(3540)}};
  for (const auto& c : cases) {
    std::string out = terminal_output(file("terminal.txt"), [&] {
      host::ProgressLine line(true, c.end);
      std::this_thread::sleep_for(std::chrono::milliseconds(110));  // a redraw is due
      line.update(c.now);
    });
    std::string shown = out.substr(out.rfind('\r') + 1);
    if (auto esc = shown.find('\033'); esc != std::string::npos) shown.erase(esc);
    EXPECT_NE(shown.find("rendering"), std::string::npos) << out;
    EXPECT_LT(shown.size(), 80u) << shown;
  }
}

TEST_F(Headless, SnapshotThatCannotBeWrittenNamesItsFileAndTheCause) {
  // A full disk (/dev/full) met in libpng's writes (a picture of noise, more
  // than a buffer) or only when the file is closed (a plain picture).
  host::RgbImage noise = expected_picture(1), plain = noise;
  std::uint32_t seed = 1;
  for (auto& byte : noise.rgb) byte = static_cast<std::uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
  std::fill(plain.rgb.begin(), plain.rgb.end(), std::uint8_t{0});
  for (const host::RgbImage* image : {&noise, &plain}) {
    std::string error;
    EXPECT_FALSE(host::write_png("/dev/full", "shot.png", *image, error));
    EXPECT_EQ(error, "shot.png: cannot be written (No space left on device)");
  }
}

TEST_F(Headless, InterruptedRunLeavesNoFileLookingComplete) {
  // Ctrl+C on the terminal, a kill, the terminal closed, the output's reader gone.
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
    SCOPED_TRACE(strsignal(signal));
    std::filesystem::remove_all(dir());
    std::filesystem::create_directories(dir());
    set_raised_signal({signal, 70, false});
    host::forget_stop_signal();  // the previous row's
    host::HeadlessOptions options;
    options.audio_file = file("a.wav");
    options.video_file = file("v.mp4");
    options.snapshots = {{platform::seconds_to_counts(0.5), file("early.png")},
                         {platform::seconds_to_counts(30), file("late.png")}};
    auto r = render_headless(raise_signal_program, quiet_machine(), options, font());
    EXPECT_EQ(r.end, host::HeadlessResult::End::interrupted);
    EXPECT_LT(r.length, platform::seconds_to_counts(1.1));
    // The snapshot taken before the interruption is complete and stays; the rest are gone.
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir())) left.push_back(entry.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{"early.png"});
  }
}

TEST_F(Headless, SignalBeforeTheRunStartsStopsItAtOnce) {
  host::forget_stop_signal();
  host::watch_stop_signals(nullptr);  // as vrede does first
  std::raise(SIGTERM);                 // while the outputs are being set up
  host::HeadlessOptions options;
  options.audio_file = file("a.wav");
  auto r = render_headless(raise_signal_program, quiet_machine(), options, font());
  EXPECT_EQ(r.end, host::HeadlessResult::End::interrupted);
  EXPECT_EQ(r.length, 0u);
  EXPECT_TRUE(std::filesystem::is_empty(dir()));
  host::forget_stop_signal();
}

TEST_F(Headless, SignalWhileTheFilesAreFinishedStillEndsTheRun) {
  // The program ends just as Ctrl+C comes: the run is over, its files not yet.
  host::forget_stop_signal();
  set_raised_signal({SIGINT, 10, true});
  host::HeadlessOptions options;
  options.audio_file = file("a.wav");
  options.video_file = file("v.mp4");
  auto r = render_headless(raise_signal_program, quiet_machine(), options, font());
  EXPECT_EQ(r.end, host::HeadlessResult::End::interrupted) << r.error;
  EXPECT_TRUE(std::filesystem::is_empty(dir()));
  host::forget_stop_signal();
}

}  // namespace
}  // namespace host_test
