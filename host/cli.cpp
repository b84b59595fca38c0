/*
 * Turns the command line into one run of the show, headless or in the window, and the run's result
 * into messages on standard error and an exit status. vrede_main sets up the stop signals and
 * catches exceptions around run_command_line, which reads the options, fills the machine's
 * configuration, checks the texts the parser left alone and loads the font before it starts either
 * renderer. The order matters for the data folder: the default is set first, the cue editor may
 * replace it, and the check for an endless show then reads the one that stands.
 */
#include "host/cli.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>

#include "host/command_line.h"
#include "host/console_font.h"
#include "host/cue_editor.h"
#include "host/data_folder.h"
#include "host/headless.h"
#include "host/live.h"
#include "host/progress.h"
#include "host/stop_signal.h"
#include "host/time_argument.h"
#include "host/video_size.h"
#include "platform/clock_text.h"

namespace host {

namespace {

constexpr int kHostError = 2;
// The shell's convention for a process ended by SIGINT: 128 plus the signal's number, 2.
constexpr int kInterrupted = 130;

// Reads the port as hex, with or without a 0x prefix, so "240" and "0x240" both give 0x240. The
// digits are checked before strtoul sees them, since strtoul alone would accept a sign, leading
// spaces or trailing text; the limit of three digits also rules out an overflow.
std::optional<std::uint16_t> parse_port(std::string text) {
  // The size test leaves a bare "0x" whole, so that its x fails the digit check below.
  if (text.size() > 2 && (text.substr(0, 2) == "0x" || text.substr(0, 2) == "0X")) text = text.substr(2);
  if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
    return std::nullopt;
  unsigned long v = std::strtoul(text.c_str(), nullptr, 16);
  // The bounds and the step leave the six ports the message in run_command_line names: "245" fails
  // on its remainder of 5, "24" is below the range.
  if (v < 0x210 || v > 0x260 || v % 0x10 != 0) return std::nullopt;
  return static_cast<std::uint16_t>(v);
}

// Said once, after the run: how much of the sound the volume pushed past 16 bits.
void note_clipping(int volume, std::uint64_t clipped) {
  if (volume > 100 && clipped > 0)
    std::fprintf(stderr, "vrede: note: at --volume %d, %llu samples were too loud and were clipped\n", volume,
                 static_cast<unsigned long long>(clipped));
}

// Reached only from the default case of the headless switch; failed, endless and interrupted runs
// have printed their own line and returned by then.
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
  std::fprintf(stderr, "vrede: rendered %s of emulated time (%s)\n", platform::clock_text(r.length, 1).c_str(),
               how.c_str());
  // A nonzero status ends the summary here, so the lists of files below are printed only for a run
  // that succeeded or was stopped by --until.
  if (r.end == HeadlessResult::End::program_ended && r.status != 0) {
    std::fprintf(stderr, "vrede: no file written: the run failed\n");
    return;
  }
  if (r.auto_key_time)
    std::fprintf(stderr, "vrede: pressed a key by itself at %s to end the closing scroller\n",
                 platform::clock_text(*r.auto_key_time, 1).c_str());
  for (const auto& f : r.written) std::fprintf(stderr, "vrede: wrote %s\n", f.string().c_str());
  // A late snapshot counts as output too, so the hint is kept for runs in which both lists are
  // empty.
  if (r.written.empty() && r.late_snapshots.empty())
    std::fprintf(stderr,
                 "vrede: nothing was written: no output was asked for (give --wav FILE, --video FILE.mp4 or "
                 "--snapshot TIME=FILE.png to keep the show)\n");
  for (const auto& f : r.late_snapshots)
    std::fprintf(stderr, "vrede: note: %s shows the last screen; the run ended before its time\n",
                 f.string().c_str());
}

// The cue editor for --edit-cues, with its show folder as the data folder;
// a status when it cannot be had.
std::optional<int> prepare_cue_editor(const CommandLine& line, const CueFiles* files, platform::MachineConfig& config,
                                      std::optional<CueEditor>& editor) {
  // No value means that the run goes on, here with `editor` left empty, which run_command_line
  // takes as an ordinary run.
  if (!line.edit_cues) return std::nullopt;
  // The file outputs are refused along with --headless because each of them implies a headless
  // run, which has no window to edit in.
  if (line.headless || line.wav || line.video || !line.snapshots.empty()) {
    std::fprintf(stderr,
                 "vrede: --edit-cues places the cues by ear in the window: it takes no --headless, --wav, --video "
                 "or --snapshot\n");
    return kHostError;
  }
  if (!files || !files->read || !files->write) {
    std::fprintf(stderr, "vrede: --edit-cues is not available in this program\n");
    return kHostError;
  }
  ShowCues cues;
  if (const std::string error = files->read(*line.edit_cues, cues); !error.empty()) {
    std::fprintf(stderr, "vrede: --edit-cues %s: %s\n", line.edit_cues->string().c_str(), error.c_str());
    return kHostError;
  }
  // The editor only moves cues that exist and never adds one, so an empty list would leave it
  // nothing to do.
  if (cues.cues.empty()) {
    std::fprintf(stderr, "vrede: --edit-cues %s: its music sets no sync values to place; make the show with "
                 "vrede-tool make-show, which places them\n", line.edit_cues->string().c_str());
    return kHostError;
  }
  // Overrides the default folder set by the caller, so that the show being played is the one whose
  // cues are edited.
  config.data_dir = *line.edit_cues;
  editor.emplace(*line.edit_cues, std::move(cues), *files);
  return std::nullopt;
}

int run_command_line(int argc, char** argv, void (*main_routine)(), EndlessShowCheck endless_check,
                     const CueFiles* cue_files) {
  CommandLine line;
  // A status here is not always an error: --help and --version come back as 0 and end the program
  // as well.
  if (const std::optional<int> status = read_command_line(argc, argv, line)) return *status;

  platform::MachineConfig config;
  config.card = !line.no_gus;
  if (!line.gus_port_text.empty()) {
    auto port = parse_port(line.gus_port_text);
    if (!port) {
      std::fprintf(stderr, "vrede: --gus-port %s: give one of 210, 220, 230, 240, 250, 260\n",
                   line.gus_port_text.c_str());
      return kHostError;
    }
    config.card_port = *port;
  }
  // getenv gives null only when the variable is absent, so one that is set but empty still
  // replaces the default entry.
  if (const char* ultrasnd = std::getenv("ULTRASND")) config.ultrasnd = std::string(ultrasnd);
  config.port_cost = line.port_cost;
  config.data_root = ".";
  config.data_dir = line.data_dir ? line.data_dir : default_data_dir();
  std::optional<CueEditor> cue_editor;
  if (const std::optional<int> status = prepare_cue_editor(line, cue_files, config, cue_editor)) return *status;
  // Only a note: the run goes on without a folder, and the endless check below is skipped.
  if (!config.data_dir)
    std::fprintf(stderr, "vrede: note: no 'data' folder in the working directory or beside the program; use --data DIR\n");

  std::vector<SnapshotRequest> snapshot_requests;
  for (const auto& s : line.snapshots) {
    // Splits at the first '=', so a file name may hold one itself: "70=a=b.png" gives the time 70
    // and the file "a=b.png".
    std::size_t eq = s.find('=');
    std::optional<platform::Counts> t = eq == std::string::npos ? std::nullopt : parse_time_argument(s.substr(0, eq));
    // Without an '=' there is no time, so the test stops at !t and never reaches eq + 1, which
    // would wrap round to 0. The second half refuses an empty file name, as in "70=".
    if (!t || eq + 1 >= s.size()) {
      std::fprintf(stderr, "vrede: --snapshot %s: give TIME=FILE.png, for example --snapshot 1:10=picture.png\n",
                   s.c_str());
      return kHostError;
    }
    snapshot_requests.push_back({*t, s.substr(eq + 1)});
  }
  VideoSize video_size;
  if (!line.video_size_text.empty()) {
    auto size = parse_video_size(line.video_size_text);
    if (!size) {
      std::fprintf(stderr,
                   "vrede: --video-size %s: give WIDTHxHEIGHT in even numbers from 320x200 to 7680x4320, "
                   "for example 1920x1200\n",
                   line.video_size_text.c_str());
      return kHostError;
    }
    if (!line.video) {
      std::fprintf(stderr, "vrede: --video-size %s: there is no --video to give the size to\n",
                   line.video_size_text.c_str());
      return kHostError;
    }
    video_size = *size;
  }
  std::vector<platform::Counts> key_times;
  // Dereferenced without a test because read_command_line has already passed each --key-at text
  // through the same parse_time_argument; a text added by another way would need its own check.
  for (const auto& k : line.keys) key_times.push_back(*parse_time_argument(k));
  std::optional<platform::Counts> until;
  if (!line.until_text.empty()) until = parse_time_argument(line.until_text);

  ConsoleFont font;
  std::string error;
  if (!load_default_console_font(font, error)) {
    std::fprintf(stderr, "vrede: %s\n", error.c_str());
    return kHostError;
  }

  // The show's timeline assumes port accesses that take no time.
  std::optional<EndlessShow> endless;
  if (endless_check && config.data_dir && line.port_cost == 0) endless = endless_check(*config.data_dir);

  // Any output file selects the headless renderer, even without --headless. The live branch below
  // is therefore reached only when no file was asked for.
  const bool headless = line.headless || line.wav || line.video || !snapshot_requests.empty();
  if (headless) {
    HeadlessOptions options;
    options.audio_file = line.wav;
    options.video_file = line.video;
    options.video_size = video_size;
    options.snapshots = snapshot_requests;
    options.key_times = key_times;
    options.until = until;
    options.volume_percent = line.volume;
    // Progress is shown only on a terminal, so that a redirected standard error does not fill with
    // it.
    options.progress = isatty(STDERR_FILENO) != 0;
    if (endless) {
      options.endless_at = endless->give_up;
      options.endless_message = endless->message + "; stopped at " + platform::clock_text(endless->give_up, 1) +
                                ", with the song played through twice, and no file written";
    }
    HeadlessResult r = render_headless(main_routine, config, options, font);
    switch (r.end) {
      case HeadlessResult::End::failed:
        std::fprintf(stderr, "vrede: %s\n", r.error.c_str());
        return kHostError;
      case HeadlessResult::End::endless:
        std::fprintf(stderr, "vrede: %s\n", r.error.c_str());
        return 1;
      case HeadlessResult::End::interrupted:
        std::fprintf(stderr, "vrede: interrupted at %s of emulated time; unfinished files removed\n",
                     platform::clock_text(r.length, 1).c_str());
        return kInterrupted;
      default:
        print_summary(r);
        note_clipping(line.volume, r.clipped_samples);
        // A run stopped by --until counts as a success and gives 0; only a program that ended by
        // itself passes on its own status.
        return r.end == HeadlessResult::End::program_ended ? r.status : 0;
    }
  }

  LiveOptions options;
  // The options hold a pointer to the local editor, which must outlive run_live; it does, as it
  // lives until this function returns.
  if (cue_editor) options.cue_editor = &*cue_editor;
  options.scale = line.scale;
  options.fullscreen = line.fullscreen;
  options.volume_percent = line.volume;
  options.key_times = key_times;
  options.until = until;
  if (endless) {
    options.endless_at = endless->give_up;
    options.endless_message = endless->message + " (the song has played through twice); the show runs on until you close the window";
  }
  LiveResult r = run_live(main_routine, config, options, font);
  note_clipping(line.volume, r.clipped_samples);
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

int vrede_main(int argc, char** argv, void (*main_routine)(), EndlessShowCheck endless, const CueFiles* cue_files) {
  // From the start, so that Ctrl+C while the outputs are being set up also
  // ends the run cleanly.
  watch_stop_signals(nullptr);
  // Exceptions from the setup or from either renderer, such as a failed allocation, become a
  // message and status 2 here instead of ending the process through std::terminate.
  try {
    return run_command_line(argc, argv, main_routine, endless, cue_files);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vrede: stopped by an internal error: %s\n", e.what());
    return kHostError;
  }
}

}  // namespace host
