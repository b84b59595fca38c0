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
#include <vector>

#include "process_run.h"
#include "render_bench.h"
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

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Each iteration runs both sides once, one after the other; the figures are
// the medians over the iterations (the ratio the median of each pair's), so
// that a run disturbed by other work on the machine does not move them.
void BM_render_file(benchmark::State& state, BenchSong song, fs::path scratch) {
  const fs::path ours_out = scratch / (song.name + ".wav");
  const fs::path theirs_out = scratch / (song.name + "-xmp.wav");
  std::vector<double> ours_x, theirs_x, ratios;
  double ours_music = 0, peak = 0;
  for (auto _ : state) {
    ProcessTimes ours =
        run_process({built_program("vrede-tool").string(), "render", song.mxm.string(), "-o", ours_out.string()});
    if (ours.status != 0) {
      state.SkipWithError("vrede-tool render failed");
      return;
    }
    const double music = wav_seconds(ours_out);
    ours_music += music;
    ours_x.push_back(music / ours.cpu_s);
    peak = std::max(peak, ours.peak_mib);
    double total = ours.cpu_s;
    if (!song.xm.empty()) {
      ProcessTimes theirs =
          run_process({built_program("bench-xmp-render").string(), song.xm.string(), theirs_out.string()});
      if (theirs.status != 0) {
        state.SkipWithError("bench-xmp-render failed");
        return;
      }
      theirs_x.push_back(wav_seconds(theirs_out) / theirs.cpu_s);
      ratios.push_back(ours_x.back() / theirs_x.back());
      total += theirs.cpu_s;
    }
    state.SetIterationTime(total);
  }
  state.counters["ours_x"] = median(ours_x);
  state.counters["peak_MiB"] = peak;
  state.counters["music_s"] = ours_music / static_cast<double>(state.iterations());
  if (!ratios.empty()) {
    state.counters["libxmp_x"] = median(theirs_x);
    state.counters["ratio"] = median(ratios);
  }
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
  // Medians, as for render_file.
  state.counters["ours_x"] = median(ours_x);
  if (!ratios.empty()) {
    state.counters["libxmp_x"] = median(theirs_x);
    state.counters["ratio"] = median(ratios);
  }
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
