// `render`: a module played on the emulated machine with its UltraSound, the
// card's output resampled to the file's rate and written as WAV or FLAC.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/audio_file.h"
#include "host/audio_out.h"
#include "host/files/pending_file.h"
#include "host/progress.h"
#include "host/stop_signal.h"
#include "platform/machine.h"
#include "player/player.h"
#include "tools/analysis/player_run.h"
#include "tools/analysis/song_loop.h"
#include "tools/vrede-tool/command.h"

namespace {

struct RenderOptions {
  std::string file;
  std::string output;
  std::string seconds;  // a time argument; empty: play --loops loops
  std::uint64_t loops = 1;
  int rate = 44100;
};

// Emulated time played past the end, so that the resampler has the audio that
// follows the last frame kept; it is cut off again.
constexpr platform::Counts kTail = platform::kPitHz / 20;
// Longest emulated time for each loop asked for: a song that never comes back
// to a row it has played is cut there.
constexpr platform::Counts kLongestLoop = 3600ull * platform::kPitHz;
constexpr std::uint64_t kMostLoops = 1000000;

// The output frame at emulated time `t` (counts since power on), rounded to
// the nearest frame.
std::uint64_t frame_at(platform::Counts t, int rate) {
  return static_cast<std::uint64_t>(
      (static_cast<unsigned __int128>(t) * static_cast<unsigned>(rate) + platform::kPitHz / 2) / platform::kPitHz);
}

// The card's stream at the output rate, kept until it is known to lie before
// the end of the render and then written: frames [first, end) of the stream
// since power on go to the file.
class RenderedAudio {
 public:
  RenderedAudio(host::AudioFileWriter& file, int rate) : file_(file), resampler_(rate, 100) {}

  void take(const std::int16_t* interleaved, std::size_t frames, unsigned voices) {
    resampler_.feed(interleaved, frames, voices, buffer_);
  }
  void set_first(std::uint64_t first) { first_ = first; }
  // Writes what has been made of frames below `limit`.
  void write_below(std::uint64_t limit) {
    const std::uint64_t made = buffered_from_ + buffer_.size() / 2;
    const std::uint64_t upto = std::min(limit, made);
    if (upto <= buffered_from_) return;
    const std::uint64_t from = std::max(first_, buffered_from_);
    if (upto > from) {
      std::string error;
      if (!file_.write(buffer_.data() + 2 * (from - buffered_from_), upto - from, error))
        throw std::runtime_error(error);
    }
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(2 * (upto - buffered_from_)));
    buffered_from_ = upto;
  }
  // The end of the stream: everything below `end` is written, silence making
  // up for a frame or two that the resampler may still owe.
  void finish(std::uint64_t end) {
    resampler_.flush(buffer_);
    write_below(end);
    const std::uint64_t written = std::max(first_, buffered_from_);
    if (written < end) {
      std::vector<std::int16_t> silence(2 * (end - written));
      std::string error;
      if (!file_.write(silence.data(), end - written, error)) throw std::runtime_error(error);
    }
  }

 private:
  host::AudioFileWriter& file_;
  host::AudioResampler resampler_;
  std::vector<std::int16_t> buffer_;  // interleaved frames from buffered_from_ on
  std::uint64_t buffered_from_ = 0;
  std::uint64_t first_ = 0;
};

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
  RenderedAudio audio(file, o.rate);

  const bool to_terminal = ::isatty(STDERR_FILENO) == 1;
  host::ProgressLine progress(to_terminal, length);
  tools::SongLoopWatch loop;
  bool looped = false;                       // the last loop asked for was seen at the latest tick
  std::optional<platform::Counts> song_end;  // since player_start: the tick after the last loop
  std::optional<platform::Counts> started;   // player_start in emulated time since power on
  std::uint64_t end_frame = 0;

  tools::PlayerRun run;
  run.card = true;
  run.stop_on_signal = true;
  // The first tick, which tells where the render begins, comes one longest
  // slice after player_start: a shorter length still runs up to it.
  run.length = (length ? std::max<platform::Counts>(*length, player::kLongestSlice) : kLongestLoop * o.loops) + kTail;
  run.audio = [&](const std::int16_t* interleaved, std::size_t frames, unsigned voices) {
    audio.take(interleaved, frames, voices);
  };
  error = tools::run_player(std::move(image), run, [&](platform::Counts tick_time) {
    if (!started) {
      // The first tick's work waits for nothing, so the clock still reads
      // the tick's start.
      started = platform::machine().now() - tick_time;
      audio.set_first(frame_at(*started, o.rate));
      if (length) end_frame = frame_at(*started + *length, o.rate);
    }
    if (!length) {
      if (song_end) {
        if (tick_time >= *song_end + kTail) return false;
      } else if (looped) {
        // What the sequencer read at the loop's tick is heard from this tick
        // on: the song ends here.
        song_end = tick_time;
        end_frame = frame_at(*started + tick_time, o.rate);
      } else if (tools::watch_song_loop(loop, player::player_state) && loop.loops >= o.loops) {
        looped = true;
      }
    }
    // Frames before this tick lie before the end, which is this tick or later.
    const std::uint64_t safe = frame_at(*started + tick_time, o.rate);
    audio.write_below(length || song_end ? std::min(safe, end_frame) : safe);
    progress.update(tick_time);
    return true;
  });
  progress.finish();
  if (!error.empty()) throw std::runtime_error(o.file + ": " + error);
  if (host::stop_signal_received()) throw std::runtime_error("stopped; " + o.output + " was not written");
  if (!started) throw std::runtime_error(o.file + ": the song played no tick");

  if (!length && !song_end) {
    end_frame = frame_at(*started + kLongestLoop * o.loops, o.rate);
    const unsigned long long minutes = kLongestLoop * o.loops / platform::kPitHz / 60;
    std::fprintf(stderr, "vrede-tool: %s: the song did not loop within %llu minutes; %s holds those minutes\n",
                 o.file.c_str(), minutes, o.output.c_str());
  }
  audio.finish(end_frame);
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
          "Example: vrede-tool render data/vrede.mxm -o vrede.flac --loops 2");
      app.callback([o] { render(*o); });
    });

}  // namespace
