#include "host/cli.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "host/console_font.h"
#include "host/data_folder.h"
#include "host/headless.h"
#include "host/live.h"
#include "host/progress.h"
#include "host/stop_signal.h"
#include "host/time_argument.h"
#include "host/video_size.h"
#include "vrede_version.h"

namespace host {

namespace {

constexpr int kHostError = 2;
constexpr int kInterrupted = 130;

const char* kDescription =
    "vrede - the VREDE demo on an emulated 1990s PC (386, VGA, Gravis UltraSound).\n"
    "\n"
    "Without options it opens a window and plays the show with sound: pictures in\n"
    "step with the music for the length of one piece, then a scrolling text that\n"
    "waits for a key. Any key during the last pictures cuts the show short. F11 or\n"
    "Alt+Enter toggles fullscreen; closing the window or Ctrl+C ends it at once.\n"
    "These keys are the player's own and never reach the show: P or Pause pauses\n"
    "and goes on; Left and Right go 10 seconds back and on, Page Up and Page Down\n"
    "to the previous and next scene, Home to the start (a seek replays the show\n"
    "silently up to that point, so it goes on exactly as if played through); F12\n"
    "saves the screen as vrede-TIME.png in the working directory; + and - change\n"
    "the volume; H or F1 shows the keys. The title bar shows the time and scene.\n"
    "\n"
    "With --headless (implied by --wav, --video and --snapshot) it runs without a\n"
    "window as fast as the computer allows and writes files instead. Times are in\n"
    "seconds of the emulated PC's time, as seconds (75.5) or minutes:seconds\n"
    "(1:15.5). The closing scroller waits for a key: a headless run with no\n"
    "--key-at press left presses one by itself 5 seconds after the scroller starts.\n"
    "Files are written under a temporary name (NAME.part) and get their name only\n"
    "when complete.\n";

const char* kFooter =
    "\nExamples:\n"
    "  vrede                                  watch and listen in a window\n"
    "  vrede --fullscreen --volume 80         fullscreen, a little quieter\n"
    "  vrede --headless --video show.mp4      render the whole show to a video\n"
    "  vrede --wav show.wav --until 1:00      the first minute's sound\n"
    "  vrede --snapshot 30=a.png --snapshot 1:10=b.png --until 1:11\n"
    "\n"
    "The video is H.264 with AAC sound at 70.086 frames a second, 1280 x 800\n"
    "shown at 4:3: the 320 x 200 pictures as exact 4 x 4 blocks, the 720 x 400\n"
    "text screen scaled to fit. --video-size picks another size, still shown\n"
    "at 4:3; a whole multiple of 320 x 200 (1600x1200: 5 x 6 blocks) keeps the\n"
    "pictures' pixels as sharp blocks, other sizes are smoothed;\n"
    "when the program ends by itself, its last screen is held for 3 seconds\n"
    "(not after --until). Sound files are 44100 Hz, 16-bit stereo. Snapshots\n"
    "are PNG at the screen's own size (320 x 200 for pictures, 720 x 400 for\n"
    "text). The same options give the same files, bit for bit, on every run.\n"
    "\n"
    "Environment: ULTRASND, when set, replaces the emulated PC's entry for its\n"
    "sound card (by default 240,1,1,11,5, or none with --no-gus), as on DOS.\n"
    "VREDE_DATA, when set, names the default data folder.\n"
    "\n"
    "Exit status: the program's own (0 at its normal end, 1 after an error message\n"
    "of the program), 2 when vrede cannot do what was asked, 130 when interrupted.\n";

std::optional<std::uint16_t> parse_port(std::string text) {
  if (text.size() > 2 && (text.substr(0, 2) == "0x" || text.substr(0, 2) == "0X")) text = text.substr(2);
  if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
    return std::nullopt;
  unsigned long v = std::strtoul(text.c_str(), nullptr, 16);
  if (v < 0x210 || v > 0x260 || v % 0x10 != 0) return std::nullopt;
  return static_cast<std::uint16_t>(v);
}

// A CLI11 check for emulated times.
struct TimeValidator : CLI::Validator {
  TimeValidator() {
    name_ = "TIME";
    func_ = [](std::string& text) -> std::string {
      if (parse_time_argument(text)) return {};
      return "'" + text + "' is not a time: give seconds (75.5) or minutes:seconds (1:15.5)";
    };
  }
};

// Said once, after the run: how much of the sound the volume pushed past 16 bits.
void note_clipping(int volume, std::uint64_t clipped) {
  if (volume > 100 && clipped > 0)
    std::fprintf(stderr, "vrede: note: at --volume %d, %llu samples were too loud and were clipped\n", volume,
                 static_cast<unsigned long long>(clipped));
}

void print_summary(const HeadlessResult& r) {
  std::string how;
  switch (r.end) {
    case HeadlessResult::End::program_ended:
      how = "the program ended with status " + std::to_string(r.status);
      break;
    case HeadlessResult::End::until_reached:
      how = "stopped at --until";
      break;
    default:
      break;
  }
  std::fprintf(stderr, "vrede: rendered %s of emulated time (%s)\n", format_emulated_time(r.length).c_str(),
               how.c_str());
  if (r.end == HeadlessResult::End::program_ended && r.status != 0) {
    std::fprintf(stderr, "vrede: no file written: the run failed\n");
    return;
  }
  if (r.auto_key_time)
    std::fprintf(stderr, "vrede: pressed a key by itself at %s to end the closing scroller\n",
                 format_emulated_time(*r.auto_key_time).c_str());
  for (const auto& f : r.written) std::fprintf(stderr, "vrede: wrote %s\n", f.string().c_str());
  for (const auto& f : r.late_snapshots)
    std::fprintf(stderr, "vrede: note: %s shows the last screen; the run ended before its time\n",
                 f.string().c_str());
}

int run_command_line(int argc, char** argv, void (*main_routine)()) {
  CLI::App app{kDescription, "vrede"};
  app.footer(kFooter);
  app.get_formatter()->column_width(34);
  app.set_version_flag("--version", "vrede " VREDE_VERSION, "Print the version and end");

  std::optional<std::filesystem::path> data_dir;
  bool no_gus = false, fullscreen = false, headless = false;
  std::string gus_port_text;
  int scale = 3, volume = 100;
  std::optional<std::filesystem::path> wav, video;
  std::vector<std::string> snapshots, keys;
  std::string until_text;
  TimeValidator time_validator;

  app.add_option("--data", data_dir,
                 "Folder of the show's files (vrede.mxm, *.pcx);\n"
                 "default: $VREDE_DATA, else ./data, else data/\n"
                 "beside vrede, else where it is installed")
      ->check(CLI::ExistingDirectory)
      ->option_text("DIR");
  app.add_flag("--no-gus", no_gus, "No sound card: the same show, in silence");
  app.add_option("--gus-port", gus_port_text, "Sound card port in hex, 210..260 (default 240)")
      ->option_text("PORT");
  app.add_option("--scale", scale, "Window size at start: N x 320 x 240 (default 3)")
      ->check(CLI::Range(1, 12))
      ->option_text("N");
  app.add_flag("--fullscreen", fullscreen, "Start in fullscreen (F11 or Alt+Enter toggles)");
  app.add_option("--volume", volume, "Volume of window sound and files, 0..400 percent\n(default 100: as the card makes it)")
      ->check(CLI::Range(0, 400))
      ->option_text("PERCENT");
  app.add_flag("--headless", headless, "No window: render to files as fast as possible");
  app.add_option("--wav", wav, "Write the sound to FILE (.wav or .flac)")->option_text("FILE");
  app.add_option("--video", video, "Write video with sound to FILE.mp4 (H.264 + AAC)")->option_text("FILE.mp4");
  std::string video_size_text;
  app.add_option("--video-size", video_size_text,
                 "The video's size in pixels, shown at 4:3\n(default 1280x800; even numbers, 320x200\nto 7680x4320)")
      ->option_text("WxH");
  app.add_option("--snapshot", snapshots, "Save the screen at TIME as a PNG (repeatable)")
      ->option_text("TIME=FILE.png")
      ->take_all();
  app.add_option("--key-at", keys, "Press the space bar at TIME (repeatable)")
      ->check(time_validator)
      ->option_text("TIME");
  app.add_option("--until", until_text, "Stop the run at TIME at the latest")->check(time_validator)->option_text("TIME");
  std::uint32_t port_cost = 0;
  app.add_option("--port-cost", port_cost,
                 "An experiment: each port access takes COUNTS\nperiods of the PIT clock (1 is about 0.84 us,\n"
                 "an ISA bus's pace; default 0). The music's\nticks stretch and the show slows; it may miss\n"
                 "a sync value and never end: bound it with --until")
      ->check(CLI::Range(0u, 1000u))
      ->option_text("COUNTS");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) {
      app.exit(e);
      return 0;
    }
    std::fprintf(stderr, "vrede: %s\nRun 'vrede --help' for the options.\n", e.what());
    return kHostError;
  }

  platform::MachineConfig config;
  config.card = !no_gus;
  if (!gus_port_text.empty()) {
    auto port = parse_port(gus_port_text);
    if (!port) {
      std::fprintf(stderr, "vrede: --gus-port %s: give one of 210, 220, 230, 240, 250, 260\n", gus_port_text.c_str());
      return kHostError;
    }
    config.card_port = *port;
  }
  if (const char* ultrasnd = std::getenv("ULTRASND")) config.ultrasnd = std::string(ultrasnd);
  config.port_cost = port_cost;
  config.data_root = ".";
  config.data_dir = data_dir ? data_dir : default_data_dir();
  if (!config.data_dir)
    std::fprintf(stderr, "vrede: note: no 'data' folder in the working directory or beside the program; use --data DIR\n");

  std::vector<SnapshotRequest> snapshot_requests;
  for (const auto& s : snapshots) {
    std::size_t eq = s.find('=');
    std::optional<platform::Counts> t = eq == std::string::npos ? std::nullopt : parse_time_argument(s.substr(0, eq));
    if (!t || eq + 1 >= s.size()) {
      std::fprintf(stderr, "vrede: --snapshot %s: give TIME=FILE.png, for example --snapshot 1:10=picture.png\n",
                   s.c_str());
      return kHostError;
    }
    snapshot_requests.push_back({*t, s.substr(eq + 1)});
  }
  VideoSize video_size;
  if (!video_size_text.empty()) {
    auto size = parse_video_size(video_size_text);
    if (!size) {
      std::fprintf(stderr,
                   "vrede: --video-size %s: give WIDTHxHEIGHT in even numbers from 320x200 to 7680x4320, "
                   "for example 1920x1200\n",
                   video_size_text.c_str());
      return kHostError;
    }
    if (!video) {
      std::fprintf(stderr, "vrede: --video-size %s: there is no --video to give the size to\n",
                   video_size_text.c_str());
      return kHostError;
    }
    video_size = *size;
  }
  std::vector<platform::Counts> key_times;
  for (const auto& k : keys) key_times.push_back(*parse_time_argument(k));
  std::optional<platform::Counts> until;
  if (!until_text.empty()) until = parse_time_argument(until_text);

  ConsoleFont font;
  std::string error;
  if (!load_default_console_font(font, error)) {
    std::fprintf(stderr, "vrede: %s\n", error.c_str());
    return kHostError;
  }

  headless = headless || wav || video || !snapshot_requests.empty();
  if (headless) {
    HeadlessOptions options;
    options.audio_file = wav;
    options.video_file = video;
    options.video_size = video_size;
    options.snapshots = snapshot_requests;
    options.key_times = key_times;
    options.until = until;
    options.volume_percent = volume;
    options.progress = isatty(STDERR_FILENO) != 0;
    HeadlessResult r = render_headless(main_routine, config, options, font);
    switch (r.end) {
      case HeadlessResult::End::failed:
        std::fprintf(stderr, "vrede: %s\n", r.error.c_str());
        return kHostError;
      case HeadlessResult::End::interrupted:
        std::fprintf(stderr, "vrede: interrupted at %s of emulated time; unfinished files removed\n",
                     format_emulated_time(r.length).c_str());
        return kInterrupted;
      default:
        print_summary(r);
        note_clipping(volume, r.clipped_samples);
        return r.end == HeadlessResult::End::program_ended ? r.status : 0;
    }
  }

  LiveOptions options;
  options.scale = scale;
  options.fullscreen = fullscreen;
  options.volume_percent = volume;
  options.key_times = key_times;
  options.until = until;
  LiveResult r = run_live(main_routine, config, options, font);
  note_clipping(volume, r.clipped_samples);
  switch (r.end) {
    case LiveResult::End::unavailable:
      std::fprintf(stderr,
                   "vrede: %s\n"
                   "To render the show to files instead, run for example:\n"
                   "  vrede --headless --video show.mp4 --wav show.wav\n",
                   r.error.c_str());
      return kHostError;
    case LiveResult::End::failed:
      std::fprintf(stderr, "vrede: %s\n", r.error.c_str());
      return kHostError;
    case LiveResult::End::interrupted:
      return kInterrupted;
    case LiveResult::End::program_ended:
      return r.status;
    default:
      return 0;
  }
}

}  // namespace

int vrede_main(int argc, char** argv, void (*main_routine)()) {
  // From the start, so that Ctrl+C while the outputs are being set up also
  // ends the run cleanly.
  watch_stop_signals(nullptr);
  try {
    return run_command_line(argc, argv, main_routine);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vrede: stopped by an internal error: %s\n", e.what());
    return kHostError;
  }
}

}  // namespace host
