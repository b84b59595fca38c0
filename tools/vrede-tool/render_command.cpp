// `render`: a module played on the emulated machine with its UltraSound, the
// card's output resampled to the file's rate and written as WAV or FLAC.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/data_folder.h"
#include "host/audio_file.h"
#include "host/files/pending_file.h"
#include "host/progress.h"
#include "host/stop_signal.h"
#include "libvrede/song_render.h"
#include "platform/clock.h"
#include "tools/analysis/file_bytes.h"
#include "tools/vrede-tool/command.h"

namespace {

struct RenderOptions {
  std::string file;
  std::string output;
  std::string seconds;  // a time argument; empty: play --loops loops
  std::uint64_t loops = 1;
  int rate = 44100;
};

// Longest emulated time for each loop asked for: a song that never comes back
// to a row it has played is cut there.
constexpr platform::Counts kLongestLoop = 3600ull * platform::kPitHz;
constexpr std::uint64_t kMostLoops = 1000000;
constexpr std::size_t kBlockFrames = 8192;

void render(const RenderOptions& o) {
  std::optional<platform::Counts> length;
  if (!o.seconds.empty()) length = tools::length_argument("--seconds", o.seconds);
  if (o.loops == 0) throw std::runtime_error("--loops must be 1 or more");

  // A stop signal from here on ends the run cleanly and leaves no file.
  host::watch_stop_signals(nullptr);
  std::vector<std::uint8_t> image;
  std::string error;
  if (!tools::read_file(o.file, image, error)) throw std::runtime_error(error);

  // The output is checked before the run and written under a temporary name
  // that becomes the final one only when the file is complete.
  host::AudioFileKind kind;
  if (!host::audio_file_kind(o.output, kind, error)) throw std::runtime_error(error);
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
  std::vector<std::int16_t> block(2 * kBlockFrames);
  while (std::size_t frames = song.render(block.data(), kBlockFrames)) {
    if (!file.write(block.data(), frames, error)) throw std::runtime_error(error);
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

tools::ToolCommand render_command(
    "render", "Play a module on the emulated UltraSound and write the sound to a WAV or FLAC file", [](CLI::App& app) {
      auto o = std::make_shared<RenderOptions>();
      app.add_option("FILE.mxm", o->file, "The module to play")->required();
      app.add_option("-o,--output", o->output, "The sound file to write, 16-bit stereo: NAME.wav or NAME.flac")
          ->required()
          ->type_name("OUT");
      app.add_option("-r,--rate", o->rate, "Samples per second in the file: 44100 (default) or 48000")
          ->check(CLI::IsMember({44100, 48000}))
          ->type_name("HZ");
      auto* seconds = app.add_option("-s,--seconds", o->seconds,
                                     "Length to render: seconds (\"90\", \"12.5\") or minutes and seconds "
                                     "(\"1:30\"); instead of --loops")
                          ->type_name("TIME");
      auto* loops = app.add_option("-l,--loops", o->loops,
                                   "Play the song through N times (default 1): the render ends where the song "
                                   "comes back, for the Nth time, to a row it has already played (after its last "
                                   "order, to its restart position)")
                        ->type_name("N")
                        ->check(tools::count_of_one_or_more())
                        // A bound far beyond any use that keeps the longest
                        // render's length (an hour a loop) within 64 bits.
                        ->check(CLI::Range(std::uint64_t{1}, kMostLoops));
      seconds->excludes(loops);
      app.footer(
          "The module plays on an emulated PC with a Gravis UltraSound, with the player's own timer, as in the "
          "show. The card makes 617400 / voices samples per second (44100 for songs of up to 14 channels); "
          "other rates are converted to the file's rate. The same module and options always give the same "
          "file. A progress line is shown when standard error is a terminal. The file appears only when it is "
          "complete.\n\n"
          "Example: vrede-tool render " + host::example_data_dir() + "/vrede.mxm -o vrede.flac --loops 2");
      app.callback([o] { render(*o); });
    });

}  // namespace
