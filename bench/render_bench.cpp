// The music against libxmp, on the benchmark songs at 44100 Hz, both sides
// timed in the same iteration so that the ratio holds on a busy machine:
// - render_file: `vrede-tool render SONG.mxm -o OUT.wav` as a whole process,
//   against bench-xmp-render on the same song as XM, as seconds of music per
//   second of CPU; with the render's peak memory;
// - chain: the player, timer, card and resampler in this process without a
//   file, against libxmp's player in this process.
// The libxmp side needs the songs as XM (`vrede-tool export`); without it
// only our side is measured.
#include <benchmark/benchmark.h>
#include <time.h>
#include <xmp.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "process_run.h"
#include "render_bench.h"
#include "spread.h"
#include "wav_length.h"
#include "libvrede/audio_resampler.h"
#include "libvrede/player_run.h"
#include "libvrede/song_loop.h"
#include "player/player.h"
#include "tools/analysis/file_bytes.h"

namespace bench {
namespace {

namespace fs = std::filesystem;

double thread_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Runs one side's render as a whole process, its output removed first (not
// timed: a render over an existing file costs more, and by how much depends
// on the memory the machine has free); its music seconds per CPU second, or
// nothing where it failed.
std::optional<double> render_once(const std::vector<std::string>& command, const fs::path& out, double& peak,
                                  double& cpu) {
  std::error_code ec;
  fs::remove(out, ec);
  const ProcessTimes t = run_process(command);
  if (t.status != 0 || t.cpu_s <= 0) return std::nullopt;
  peak = std::max(peak, t.peak_mib);
  cpu += t.cpu_s;
  return wav_seconds(out) / t.cpu_s;
}

// Each iteration runs both sides once, in turn (ours first in one, libxmp's
// first in the next, so that neither always runs on a machine the other has
// just warmed); the figures are the medians over the iterations (the ratio
// the median of each pair's), with their spread.
void BM_render_file(benchmark::State& state, BenchSong song, fs::path scratch) {
  const fs::path ours_out = scratch / (song.name + ".wav");
  const fs::path theirs_out = scratch / (song.name + "-xmp.wav");
  const std::vector<std::string> ours_command = {built_program("vrede-tool").string(), "render", song.mxm.string(), "-o",
                                                 ours_out.string()};
  const std::vector<std::string> theirs_command = {built_program("bench-xmp-render").string(), song.xm.string(),
                                                   theirs_out.string()};
  std::vector<double> ours_x, theirs_x, ratios;
  double peak = 0, unused_peak = 0;
  bool ours_first = true;
  for (auto _ : state) {
    double cpu = 0;
    std::optional<double> theirs;
    if (!ours_first && !song.xm.empty()) theirs = render_once(theirs_command, theirs_out, unused_peak, cpu);
    const std::optional<double> ours = render_once(ours_command, ours_out, peak, cpu);
    if (ours_first && !song.xm.empty()) theirs = render_once(theirs_command, theirs_out, unused_peak, cpu);
    if (!ours || (!song.xm.empty() && !theirs)) {
      state.SkipWithError(!ours ? "vrede-tool render failed" : "bench-xmp-render failed");
      return;
    }
    ours_x.push_back(*ours);
    if (theirs) {
      theirs_x.push_back(*theirs);
      ratios.push_back(*ours / *theirs);
    }
    ours_first = !ours_first;
    state.SetIterationTime(cpu);
  }
  count_spread(state, "ours_x", ours_x);
  count_spread(state, "libxmp_x", theirs_x);
  count_spread(state, "ratio", ratios);
  state.counters["peak_MiB"] = peak;
  state.counters["music_s"] = wav_seconds(ours_out);
}

// Our chain on one song, once through as render plays it, without a file.
// Returns the seconds of music made.
double play_chain(const std::vector<std::uint8_t>& image, std::int64_t& checksum) {
  vrede::AudioResampler resampler(44100, 100);
  std::vector<std::int16_t> out;
  std::uint64_t frames = 0;
  vrede::PlayerRun run;
  run.card = true;
  run.audio = [&](const std::int16_t* s, std::size_t n, unsigned voices) {
    resampler.feed(s, n, voices, out);
    if (!out.empty()) checksum += out.back();
    frames += out.size() / 2;
    out.clear();
  };
  vrede::SongLoopWatch loop;
  vrede::run_player(image, run, [&](platform::Counts) { return !vrede::watch_song_loop(loop, player::player_state); });
  resampler.flush(out);
  frames += out.size() / 2;
  return static_cast<double>(frames) / 44100;
}

// libxmp's player on the same song, once through, without a file.
double play_xmp(const std::vector<std::uint8_t>& xm, std::int64_t& checksum) {
  xmp_context ctx = xmp_create_context();
  double seconds = 0;
  if (xmp_load_module_from_memory(ctx, xm.data(), static_cast<long>(xm.size())) == 0) {
    if (xmp_start_player(ctx, 44100, 0) == 0) {
      static std::int16_t buffer[2 * 8192];
      std::uint64_t bytes = 0;
      while (xmp_play_buffer(ctx, buffer, sizeof buffer, 1) == 0) {
        checksum += buffer[0];
        bytes += sizeof buffer;
      }
      seconds = static_cast<double>(bytes) / 4 / 44100;
      xmp_end_player(ctx);
    }
    xmp_release_module(ctx);
  }
  xmp_free_context(ctx);
  return seconds;
}

std::vector<std::uint8_t> file_bytes(const fs::path& path) {
  std::vector<std::uint8_t> bytes;
  std::string error;
  tools::read_file(path.string(), bytes, error);
  return bytes;
}

void BM_chain(benchmark::State& state, BenchSong song) {
  const std::vector<std::uint8_t> image = file_bytes(song.mxm);
  const std::vector<std::uint8_t> xm = song.xm.empty() ? std::vector<std::uint8_t>{} : file_bytes(song.xm);
  std::vector<double> ours_x, theirs_x, ratios;
  std::int64_t checksum = 0;
  for (auto _ : state) {
    double t0 = thread_cpu_seconds();
    ours_x.push_back(play_chain(image, checksum) / (thread_cpu_seconds() - t0));
    double t1 = thread_cpu_seconds();
    if (!xm.empty()) {
      const double music = play_xmp(xm, checksum);
      const double cpu = thread_cpu_seconds() - t1;
      if (music > 0 && cpu > 0) {
        theirs_x.push_back(music / cpu);
        ratios.push_back(ours_x.back() / theirs_x.back());
      }
    }
    state.SetIterationTime(thread_cpu_seconds() - t0);
    benchmark::DoNotOptimize(checksum);
  }
  // Medians with their spread, as for render_file.
  count_spread(state, "ours_x", ours_x);
  count_spread(state, "libxmp_x", theirs_x);
  count_spread(state, "ratio", ratios);
}

}  // namespace

void register_music_benchmarks(const std::vector<BenchSong>& songs, const fs::path& scratch) {
  for (const BenchSong& song : songs)
    benchmark::RegisterBenchmark(("render_file/" + song.name).c_str(), BM_render_file, song, scratch)
        ->UseManualTime()
        ->Iterations(15)
        ->Unit(benchmark::kMillisecond);
  for (const BenchSong& song : songs)
    benchmark::RegisterBenchmark(("chain/" + song.name).c_str(), BM_chain, song)
        ->UseManualTime()
        ->Iterations(9)
        ->Unit(benchmark::kMillisecond);
}

}  // namespace bench
