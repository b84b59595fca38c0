// The `vrede` command line, parsed with CLI11: the program's only file that
// uses the parser, whose headers take seconds to compile in each file that
// includes them.
#include "host/command_line.h"

#include <CLI/CLI.hpp>
#include <cstdio>

#include "host/time_argument.h"
#include "vrede_version.h"

namespace host {

namespace {

// Must stay equal to the constant of the same name in host/cli.cpp: run_command_line returns this
// status unchanged as the process's own.
constexpr int kHostError = 2;

// The lines are broken by hand, and adjacent literals join into one string, so each needs its own
// \n. The text repeats rules that live elsewhere, such as which options imply --headless (decided
// in run_command_line), and has to change with them.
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
    "Where there is no sound device, the show plays in silence (one line says\n"
    "why), still timed by the emulated card's music.\n"
    "\n"
    "With --headless (implied by --wav, --video and --snapshot) it runs without a\n"
    "window as fast as the computer allows and writes files instead (--headless\n"
    "alone writes none, and says so). Times are in seconds of the emulated PC's\n"
    "time, as seconds (75.5) or minutes:seconds (1:15.5), up to 24 hours. The\n"
    "closing scroller waits for a key: a headless run with no --key-at press left\n"
    "presses one by itself 5 seconds after the scroller starts. Files are written\n"
    "under a temporary name (NAME.part) and get their name only when complete; a\n"
    "WAV past 4 GiB becomes an RF64 file, whose header holds its true length.\n";

// The exit statuses listed at the end are those that vrede_main returns; a new status there needs
// a line here.
const char* kFooter =
    "\nExamples:\n"
    "  vrede                                  watch and listen in a window\n"
    "  vrede --fullscreen --volume 80         fullscreen, a little quieter\n"
    "  vrede --headless --video show.mp4      render the whole show to a video\n"
    "  vrede --wav show.wav --until 1:00      the first minute's sound\n"
    "  vrede --snapshot 70=a.png --until 71   the screen at 1:10 as a picture\n"
    "\n"
    "The video is H.264 with AAC sound, a frame each time the screen changes at\n"
    "one of its 70.086 retraces a second (a variable frame rate), 1280 x 800\n"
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
    "of the program), 1 also when a headless run stops a show that can never end\n"
    "(the music never sets a sync value it waits for), 2 when vrede cannot do what\n"
    "was asked, 130 when interrupted.\n";

// A CLI11 check for emulated times.
struct TimeValidator : CLI::Validator {
  // CLI11 calls func_ with the text of each value. An empty string accepts it; anything else
  // becomes the message of a ParseError, which read_command_line prints.
  TimeValidator() {
    name_ = "TIME";
    // The text comes by reference, and CLI11 would keep a change made to it. It is left as typed,
    // because run_command_line parses the same text again to get the number.
    func_ = [](std::string& text) -> std::string {
      // Tells a time beyond the limit from text that is no time at all, so that each gets a
      // message that fits.
      bool too_long = false;
      if (parse_time_argument(text, &too_long)) return {};
      if (too_long) return "'" + text + "' is too long: the longest time is " + longest_time_words();
      return "'" + text + "' is not a time: give seconds (75.5) or minutes:seconds (1:15.5)";
    };
  }
};

}  // namespace

// Each option is bound to a field of `line`, which the parse fills in. An option that is not given
// leaves its field at the initial value from CommandLine, so the defaults are set there and only
// described in the help texts here.
std::optional<int> read_command_line(int argc, char** argv, CommandLine& line) {
  CLI::App app{kDescription, "vrede"};
  app.footer(kFooter);
  // Widens the column of option names; the descriptions below carry their own line breaks to fit
  // beside it.
  app.get_formatter()->column_width(34);
  // The version is joined to the text by the preprocessor's output alone, so VREDE_VERSION must be
  // a string literal.
  app.set_version_flag("-V,--version", "vrede " VREDE_VERSION, "Print the version and end");

  TimeValidator time_validator;

  // The folder must exist already at the parse. When the option is absent the field stays empty,
  // and run_command_line then asks default_data_dir.
  app.add_option("--data", line.data_dir,
                 "Folder of the show's files (vrede.mxm, *.pcx);\n"
                 "default: $VREDE_DATA, else ./data, else data/\n"
                 "beside vrede, else where it is installed")
      ->check(CLI::ExistingDirectory)
      ->option_text("DIR");
  // Must come after --data is added: get_option throws for a name the app does not know yet. The
  // two exclude each other because each names the show's folder.
  app.add_option("--edit-cues", line.edit_cues,
                 "Play the show of DIR in the window and place its scene\n"
                 "changes by ear: C sets the next one to the moment,\n"
                 "B moves the last one a row earlier, S (and the\n"
                 "window's end) writes them into DIR's module and\n"
                 "cues.txt")
      ->check(CLI::ExistingDirectory)
      ->excludes(app.get_option("--data"))
      ->option_text("DIR");
  app.add_flag("--no-gus", line.no_gus, "No sound card: the same show, in silence");
  // Kept as text, since the digits are hex: read as a plain integer, 240 would mean decimal 240
  // and not 0x240. parse_port checks it later.
  app.add_option("--gus-port", line.gus_port_text, "Sound card port in hex, 210..260 (default 240)")
      ->option_text("PORT");
  app.add_option("--scale", line.scale, "Window size at start: N x 320 x 240 (default 3)")
      ->check(CLI::Range(1, 12))
      ->option_text("N");
  app.add_flag("--fullscreen", line.fullscreen, "Start in fullscreen (F11 or Alt+Enter toggles)");
  app.add_option("--volume", line.volume, "Volume of window sound and files, 0..400 percent\n(default 100: as the card makes it)")
      ->check(CLI::Range(0, 400))
      ->option_text("PERCENT");
  app.add_flag("--headless", line.headless, "No window: render to files as fast as possible");
  app.add_option("--wav", line.wav, "Write the sound to FILE (.wav or .flac)")->option_text("FILE");
  app.add_option("--video", line.video, "Write video with sound to FILE.mp4 (H.264 + AAC)")->option_text("FILE.mp4");
  // Also kept as text; run_command_line parses it and refuses it when there is no --video.
  app.add_option("--video-size", line.video_size_text,
                 "The video's size in pixels, shown at 4:3\n(default 1280x800; even numbers, 320x200\nto 7680x4320)")
      ->option_text("WxH");
  // take_all keeps the value of every use, in the order given. No check is attached here: the
  // TIME=FILE.png form is split and tested in run_command_line.
  app.add_option("--snapshot", line.snapshots, "Save the screen at TIME as a PNG (repeatable)")
      ->option_text("TIME=FILE.png")
      ->take_all();
  // The validator runs on each value of a repeated option, which is what lets run_command_line
  // parse the collected texts without testing the results.
  app.add_option("--key-at", line.keys, "Press the space bar at TIME (repeatable)")
      ->check(time_validator)
      ->option_text("TIME");
  app.add_option("--until", line.until_text, "Stop the run at TIME at the latest")->check(time_validator)->option_text("TIME");
  // Any value but 0 also turns off the check for a show that can never end, which is why the help
  // text advises --until. At the upper bound of 1000, one port access takes about 0.84 ms of
  // emulated time.
  app.add_option("--port-cost", line.port_cost,
                 "An experiment: each port access takes COUNTS\nperiods of the PIT clock (1 is about 0.84 us,\n"
                 "an ISA bus's pace; default 0). The music's\nticks stretch and the show slows; it may miss\n"
                 "a sync value and never end: bound it with --until")
      ->check(CLI::Range(0u, 1000u))
      ->option_text("COUNTS");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // CLI11 reports --help and --version as exceptions too, with exit code 0; app.exit prints
    // their text.
    if (e.get_exit_code() == 0) {
      app.exit(e);
      return 0;
    }
    // Real errors do not go through app.exit, so that they carry the program's own prefix and give
    // status 2 in place of CLI11's various codes.
    std::fprintf(stderr, "vrede: %s\nRun 'vrede --help' for the options.\n", e.what());
    return kHostError;
  }
  return std::nullopt;
}

}  // namespace host
