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
#include <optional>
#include <thread>
#include <vector>

#include "bench_songs.h"
#include "process_run.h"
#include "show_process_bench.h"
#include "spread.h"
#include "tests/support/virtual_display.h"
#include "wav_length.h"

namespace bench {
namespace {

namespace fs = std::filesystem;

fs::path data_folder() { return build_dir() / "data"; }

// The show's length in emulated seconds: its sound file's length.
double show_seconds(const fs::path& wav) { return wav_seconds(wav); }

// Runs the show as a whole process into `out`, removed first (not timed).
std::optional<ProcessTimes> show_once(const char* option, const fs::path& out) {
  std::error_code ec;
  fs::remove(out, ec);
  ProcessTimes t = run_process({built_program("vrede").string(), "--data", data_folder().string(), option, out.string()});
  if (t.status != 0 || t.wall_s <= 0 || t.cpu_s <= 0) return std::nullopt;
  return t;
}

// Medians of the runs, with their spread.
void BM_show_audio(benchmark::State& state, fs::path scratch) {
  const fs::path out = scratch / "show.wav";
  std::vector<double> realtime, per_cpu, emulation, peak;
  for (auto _ : state) {
    const std::optional<ProcessTimes> t = show_once("--wav", out);
    if (!t) {
      state.SkipWithError("vrede --wav failed");
      return;
    }
    const double emulated = show_seconds(out);
    realtime.push_back(emulated / t->wall_s);
    per_cpu.push_back(emulated / t->cpu_s);
    emulation.push_back(100 * t->cpu_s / emulated);
    peak.push_back(t->peak_mib);
    state.SetIterationTime(t->wall_s);
  }
  count_spread(state, "realtime_x", realtime);
  count_spread(state, "cpu_x", per_cpu);
  count_spread(state, "emulation_pct", emulation);
  state.counters["peak_MiB"] = spread_of(peak).high;
}

void BM_show_video(benchmark::State& state, fs::path scratch) {
  const std::optional<ProcessTimes> length = show_once("--wav", scratch / "length.wav");
  if (!length) {
    state.SkipWithError("vrede --wav failed");
    return;
  }
  const double seconds = show_seconds(scratch / "length.wav");
  const fs::path out = scratch / "show.mp4";
  std::vector<double> realtime, per_cpu, peak;
  for (auto _ : state) {
    const std::optional<ProcessTimes> t = show_once("--video", out);
    if (!t) {
      state.SkipWithError("vrede --video failed");
      return;
    }
    realtime.push_back(seconds / t->wall_s);
    per_cpu.push_back(seconds / t->cpu_s);
    peak.push_back(t->peak_mib);
    state.SetIterationTime(t->wall_s);
  }
  count_spread(state, "realtime_x", realtime);
  count_spread(state, "cpu_x", per_cpu);
  state.counters["peak_MiB"] = spread_of(peak).high;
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
      ->Iterations(15)
      ->Unit(benchmark::kSecond);
  benchmark::RegisterBenchmark("show_video", BM_show_video, scratch)
      ->UseManualTime()
      ->Iterations(5)
      ->Unit(benchmark::kSecond);
  benchmark::RegisterBenchmark("window", BM_window)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
}

}  // namespace bench
