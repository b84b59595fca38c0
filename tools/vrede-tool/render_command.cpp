// `render`: a module played on the emulated machine with its UltraSound, the
// card's output resampled to the file's rate and written as WAV or FLAC.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/audio_file.h"
#include "host/files/pending_file.h"
#include "host/progress.h"
#include "host/stop_signal.h"
#include "libvrede/song_render.h"
#include "platform/clock.h"
#include "tools/vrede-tool/commands.h"

namespace tools {

namespace {

// Longest emulated time for each loop asked for: a song that never comes back
// to a row it has played is cut there.
constexpr platform::Counts kLongestLoop = 3600ull * platform::kPitHz;
// A block is one of the file writer's batches, which it takes without a copy
// straight from the render's own buffer.
constexpr std::size_t kBlockFrames = host::AudioFileWriter::batch_frames();

}  // namespace

void render(const RenderOptions& o) {
  std::optional<platform::Counts> length;
  if (!o.seconds.empty()) length = tools::length_argument("--seconds", o.seconds);
  if (o.loops == 0) throw UsageError("--loops must be 1 or more");

  // The output's name is checked before any work.
  host::AudioFileKind kind;
  std::string error;
  if (!host::audio_file_kind(o.output, kind, error)) throw UsageError(error);

  // A stop signal from here on ends the run cleanly and leaves no file.
  host::watch_stop_signals(nullptr);
  std::vector<std::uint8_t> image = read_module_or_song(o.file);

  // The output is written under a temporary name that becomes the final one
  // only when the file is complete.
  host::PendingFile pending;
  if (!pending.create(o.output, error)) throw std::runtime_error(error);
  host::AudioFileWriter file;
  if (!file.open(pending.temporary_path(), o.output, kind, o.rate, error)) throw std::runtime_error(error);

  vrede::SongOptions options;
  options.rate = o.rate;
  if (length) {
    options.length = length;
  } else {
    options.loops = o.loops;
    options.length = kLongestLoop * o.loops;
  }
  vrede::SongRender song(options);
  error = song.open(std::move(image));
  if (!error.empty()) throw std::runtime_error(o.file + ": " + error);

  const bool to_terminal = ::isatty(STDERR_FILENO) == 1;
  host::ProgressLine progress(to_terminal, length);
  const std::int16_t* block = nullptr;
  while (std::size_t frames = song.render_in_place(block, kBlockFrames)) {
    if (!file.write(block, frames, error)) throw std::runtime_error(error);
    progress.update(song.time_rendered());
    if (host::stop_signal_received()) break;
  }
  progress.finish();
  if (host::stop_signal_received()) throw std::runtime_error(o.output + " was not written");
  if (song.ticks() == 0) throw std::runtime_error(o.file + ": the song played no tick");

  if (!length && song.position().loops < o.loops) {
    const unsigned long long minutes = kLongestLoop * o.loops / platform::kPitHz / 60;
    std::fprintf(stderr, "vrede-tool: %s: the song did not loop within %llu minutes; %s holds those minutes\n",
                 o.file.c_str(), minutes, o.output.c_str());
  }
  if (!file.close(error)) throw std::runtime_error(error);
  if (!pending.commit(error)) throw std::runtime_error(error);
}

}  // namespace tools
