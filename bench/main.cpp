// vrede-bench: every benchmark, then the speed and memory targets as this
// run measured them (ratios taken within the run, so that a busy machine
// slows both sides alike).
//
//   vrede-bench [GOOGLE BENCHMARK OPTIONS]   e.g. --benchmark_filter=chain
//   vrede-bench --songs DIR                  only write the benchmark songs into DIR
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bench_songs.h"
#include "render_bench.h"
#include "show_process_bench.h"
#include "startup_bench.h"

namespace {

// The console's report, keeping every run's counters for the summary.
class TargetReporter : public benchmark::ConsoleReporter {
 public:
  // The library calls this with finished runs as the benchmarks go on. The console output is
  // passed on unchanged, and the counters are kept for print_targets().
  void ReportRuns(const std::vector<Run>& report) override {
    ConsoleReporter::ReportRuns(report);
    for (const Run& run : report) {
      // Failed runs have no figures worth keeping, and aggregates such as mean or median would
      // overwrite the measured values.
      if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
      // The function name leaves out the arguments, so runs that differ only in those share one
      // entry and the last one reported wins, counter by counter. Repetitions behave the same way.
      auto& counters = runs_[run.run_name.function_name];
      for (const auto& [name, counter] : run.counters) counters[name] = counter.value;
    }
  }
  // Empty both when the benchmark did not run, for instance because of a filter, and when it ran
  // without setting this counter.
  std::optional<double> value(const std::string& benchmark, const std::string& counter) const {
    auto run = runs_.find(benchmark);
    if (run == runs_.end()) return std::nullopt;
    auto c = run->second.find(counter);
    if (c == run->second.end()) return std::nullopt;
    return c->second;
  }
  // The benchmarks whose names start with `prefix`, in name order.
  std::vector<std::string> named(const std::string& prefix) const {
    std::vector<std::string> names;
    for (const auto& [name, counters] : runs_)
      if (name.compare(0, prefix.size(), prefix) == 0) names.push_back(name);
    return names;
  }

 private:
  std::map<std::string, std::map<std::string, double>> runs_;
};

struct Target {
  const char* what;
  const char* benchmark;  // a name, or a prefix ending in '/' for one line per song
  const char* counter;
  const char* unit;
  double goal;
  bool at_least;  // else: below
  const char* when_missing;
  double goal_wide = 0;  // the goal for songs of 16 channels or more, where not 0
};

constexpr Target kTargets[] = {
    {"render to WAV, x libxmp", "render_file/", "ratio", "x", 3, true, "the libxmp side needs the songs as XM", 2.5},
    {"chain without files, x libxmp", "chain/", "ratio", "x", 5, true, "the libxmp side needs the songs as XM"},
    {"render, music s per CPU s", "render_file/", "ours_x", "x", 0, true, nullptr},
    {"chain, music s per CPU s", "chain/", "ours_x", "x", 0, true, nullptr},
    {"render peak memory", "render_file/", "peak_MiB", "MiB", 16, false, nullptr},
    {"show audio only, x real time", "show_audio", "realtime_x", "x", 3000, true, "not run"},
    {"show with video, x real time", "show_video", "realtime_x", "x", 100, true, "not run"},
    {"show with video peak memory", "show_video", "peak_MiB", "MiB", 200, false, "not run"},
    {"window, % of one core", "window", "core_pct", "%", 5, false, "not run (needs Xvfb)"},
    {"emulation, % of one core", "show_audio", "emulation_pct", "%", 2, false, "not run"},
    {"import of a 1 MiB XM song", "BM_xm_import", "ms", "ms", 50, false, nullptr},
    {"start-up to the first sample, CPU", "startup/four", "ours_ms", "ms", 0, false, nullptr},
    {"  libxmp's xmp likewise", "startup/four", "xmp_ms", "ms", 0, false, nullptr},
    {"  libopenmpt's openmpt123 likewise", "startup/four", "openmpt_ms", "ms", 0, false, nullptr},
    {"  ours over xmp's, round by round", "startup/four", "ours_over_xmp", "x", 0, false, nullptr},
};

// The figure, and its spread where the benchmark gives one.
std::string figure_of(const TargetReporter& reporter, const std::string& name, const Target& t, double v) {
  char text[96];
  std::snprintf(text, sizeof text, t.goal == 0 ? "%.1f %s" : "%.2f %s", v, t.unit);
  std::string figure = text;
  const std::optional<double> low = reporter.value(name, std::string(t.counter) + "_min");
  const std::optional<double> high = reporter.value(name, std::string(t.counter) + "_max");
  if (low && high) {
    std::snprintf(text, sizeof text, " (%.2f to %.2f)", *low, *high);
    figure += text;
  }
  return figure;
}

// Whether the figure meets its target (the one for songs of 16 channels or
// more where `wide`); nothing for a figure without one.
std::string verdict(const Target& t, double v, bool wide) {
  const double goal = wide && t.goal_wide != 0 ? t.goal_wide : t.goal;
  if (goal == 0) return {};
  const bool met = t.at_least ? v >= goal : v < goal;
  char text[96];
  std::snprintf(text, sizeof text, "   (target %s %g %s: %s)", t.at_least ? ">=" : "<", goal, t.unit,
                met ? "met" : "not met");
  return text;
}

void print_targets(const TargetReporter& reporter, const std::map<std::string, unsigned>& channels) {
  std::printf("\nTargets, as measured in this run (medians, with the spread of the runs)\n");
  for (const Target& t : kTargets) {
    const std::string prefix = t.benchmark;
    std::vector<std::string> names =
        prefix.back() == '/' ? reporter.named(prefix) : std::vector<std::string>{prefix};
    for (const std::string& name : names) {
      std::optional<double> v = reporter.value(name, t.counter);
      std::string line = std::string(t.what) + "  [" + name + "]";
      std::string figure;
      if (!v) {
        if (!t.when_missing) continue;
        figure = std::string("-- (") + t.when_missing + ")";
      } else {
        const auto song = channels.find(name.substr(name.find('/') + 1));
        const bool wide = song != channels.end() && song->second >= 16;
        figure = figure_of(reporter, name, t, *v) + verdict(t, *v, wide);
      }
      std::printf("  %-58s %s\n", line.c_str(), figure.c_str());
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--songs") == 0) {
    for (const bench::BenchSong& song : bench::write_bench_songs(argv[2]))
      std::printf("%s%s%s\n", song.mxm.c_str(), song.xm.empty() ? "" : " ", song.xm.c_str());
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench::ScratchFolder scratch;
  const std::vector<bench::BenchSong> songs = bench::write_bench_songs(scratch.path() / "songs");
  bench::register_music_benchmarks(songs, scratch.path());
  bench::register_startup_benchmark(songs, scratch.path());
  bench::register_show_benchmarks(scratch.path());
  TargetReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::map<std::string, unsigned> channels;
  for (const bench::BenchSong& song : songs) channels[song.name] = song.channels;
  print_targets(reporter, channels);
  benchmark::Shutdown();
  return 0;
}
