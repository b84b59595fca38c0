#pragma once
// The headless renderer: runs a program on a fresh emulated PC as fast as the
// host allows and writes what it is asked for (sound file, MP4, PNG
// snapshots), with scripted key presses at emulated times.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/console_font.h"
#include "host/video_size.h"
#include "platform/machine.h"

namespace host {

constexpr int kFileAudioRate = 44100;  // the rate of sound files and of the MP4's sound
// A run with no scripted key left presses one by itself this long after the
// closing scroller starts, since the scroller waits for a key.
constexpr platform::Counts kAutoKeyDelay = 5ull * platform::kPitHz;
// The MP4 keeps showing the last screen this long after the program ends.
constexpr platform::Counts kVideoHoldAtEnd = 3ull * platform::kPitHz;

struct SnapshotRequest {
  platform::Counts time;
  std::filesystem::path path;
};

struct HeadlessOptions {
  std::optional<std::filesystem::path> audio_file;  // .wav or .flac
  std::optional<std::filesystem::path> video_file;  // .mp4
  VideoSize video_size;
  std::vector<SnapshotRequest> snapshots;
  std::vector<platform::Counts> key_times;          // a space bar press at each
  std::optional<platform::Counts> until;            // the run stops here at the latest
  bool auto_key = true;
  bool progress = false;                            // the progress line on standard error
  int volume_percent = 100;
  // A show that can never end: the run stops here with this message and
  // leaves no file.
  std::optional<platform::Counts> endless_at;
  std::string endless_message;
};

struct HeadlessResult {
  enum class End { program_ended, until_reached, interrupted, endless, failed } end = End::failed;
  int status = 0;                  // the program's exit status when it ended
  platform::Counts length = 0;     // emulated time run
  std::optional<platform::Counts> auto_key_time;   // when the run pressed a key by itself
  std::vector<std::filesystem::path> written;      // files completed
  std::vector<std::filesystem::path> late_snapshots;  // taken of the last screen, the run having ended before
  std::string error;               // End::failed: what went wrong; End::endless: why the show cannot end
  std::uint64_t clipped_samples = 0;  // made too loud for 16 bits by the volume
};

// Runs `main_routine` on a new machine with `config`. Every output file is
// created (under a temporary name) before the run, so one that cannot be
// written fails at once; each is renamed to its name only when complete. A
// run that fails (the program ends with a status other than 0, or an output
// cannot be written) leaves no file; an interrupted one keeps the snapshots
// completed before.
HeadlessResult render_headless(void (*main_routine)(), const platform::MachineConfig& config,
                               const HeadlessOptions& options, const ConsoleFont& font);

}  // namespace host
