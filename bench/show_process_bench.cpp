// The whole show as a user runs it, each a whole process timed from outside
// on the default data set:
// - show_audio: `vrede --wav OUT.wav`, emulated seconds per second of wall
//   time (and of CPU), and the share of one core the emulation needs to
//   keep up with real time;
// - show_video: `vrede --video OUT.mp4`, the same, with its peak memory;
// - window: the show in a window under a virtual X server (Xvfb, SDL's
//   software renderer and dummy sound), the share of one core it takes over
//   20 seconds of playing.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "bench_songs.h"
#include "process_run.h"
#include "show_process_bench.h"
#include "tests/support/virtual_display.h"
#include "wav_length.h"

namespace bench {
namespace {

namespace fs = std::filesystem;

fs::path data_folder() { return build_dir() / "data"; }

// The show's length in emulated seconds: its sound file's length.
double show_seconds(const fs::path& wav) { return wav_seconds(wav); }

void BM_show_audio(benchmark::State& state, fs::path scratch) {
  const fs::path out = scratch / "show.wav";
  double wall = 0, cpu = 0, emulated = 0, peak = 0;
  for (auto _ : state) {
    ProcessTimes t = run_process({built_program("vrede").string(), "--data", data_folder().string(), "--wav", out.string()});
    if (t.status != 0) {
      state.SkipWithError("vrede --wav failed");
      return;
    }
    wall += t.wall_s;
    cpu += t.cpu_s;
    emulated += show_seconds(out);
    peak = std::max(peak, t.peak_mib);
    state.SetIterationTime(t.wall_s);
  }
  state.counters["realtime_x"] = emulated / wall;
  state.counters["cpu_x"] = emulated / cpu;
  state.counters["emulation_pct"] = 100 * cpu / emulated;
  state.counters["peak_MiB"] = peak;
}

void BM_show_video(benchmark::State& state, fs::path scratch) {
  const fs::path wav = scratch / "length.wav";
  if (run_process({built_program("vrede").string(), "--data", data_folder().string(), "--wav", wav.string()}).status != 0) {
    state.SkipWithError("vrede --wav failed");
    return;
  }
  const double seconds = show_seconds(wav);
  const fs::path out = scratch / "show.mp4";
  double wall = 0, cpu = 0, peak = 0;
  for (auto _ : state) {
    ProcessTimes t =
        run_process({built_program("vrede").string(), "--data", data_folder().string(), "--video", out.string()});
    if (t.status != 0) {
      state.SkipWithError("vrede --video failed");
      return;
    }
    wall += t.wall_s;
    cpu += t.cpu_s;
    peak = std::max(peak, t.peak_mib);
    state.SetIterationTime(t.wall_s);
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["realtime_x"] = seconds * runs / wall;
  state.counters["cpu_x"] = seconds * runs / cpu;
  state.counters["peak_MiB"] = peak;
  state.counters["cores"] = static_cast<double>(std::thread::hardware_concurrency());
}

using tool_process::VirtualDisplay;

void BM_window(benchmark::State& state) {
  VirtualDisplay display;
  if (display.name().empty()) {
    state.SkipWithError("Xvfb did not start");
    return;
  }
  ProcessOptions options;
  options.environment = {"DISPLAY=" + display.name(), "SDL_AUDIODRIVER=dummy", "SDL_RENDER_DRIVER=software"};
  options.stop_after = std::chrono::seconds(20);
  double wall = 0, cpu = 0;
  for (auto _ : state) {
    ProcessTimes t = run_process({built_program("vrede").string(), "--data", data_folder().string()}, options);
    wall += t.wall_s;
    cpu += t.cpu_s;
    state.SetIterationTime(t.wall_s);
  }
  state.counters["core_pct"] = 100 * cpu / wall;
}

}  // namespace

void register_show_benchmarks(const fs::path& scratch) {
  benchmark::RegisterBenchmark("show_audio", BM_show_audio, scratch)
      ->UseManualTime()
      ->Iterations(3)
      ->Unit(benchmark::kSecond);
  benchmark::RegisterBenchmark("show_video", BM_show_video, scratch)
      ->UseManualTime()
      ->Iterations(1)
      ->Unit(benchmark::kSecond);
  benchmark::RegisterBenchmark("window", BM_window)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
}

}  // namespace bench
