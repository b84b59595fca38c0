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

// One line of the summary, or one per song. A goal of 0 means the figure is printed without a
// verdict; a null when_missing means the line is dropped when there is no figure.
struct Target {
  const char* what;
  const char* benchmark;  // a name, or a prefix ending in '/' for one line per song
  const char* counter;
  const char* unit;
  double goal;
  bool at_least;  // else: below
  const char* when_missing;
};

// Printed in this order. The benchmark and counter names must match what the benchmarks register
// and set, or the line counts as missing.
constexpr Target kTargets[] = {
    {"render to WAV, x libxmp", "render_file/", "ratio", "x", 2, true, "the libxmp side needs the songs as XM"},
    {"chain without files, x libxmp", "chain/", "ratio", "x", 3, true, "the libxmp side needs the songs as XM"},
    {"render, music s per CPU s", "render_file/", "ours_x", "x", 0, true, nullptr},
    {"chain, music s per CPU s", "chain/", "ours_x", "x", 0, true, nullptr},
    {"render peak memory", "render_file/", "peak_MiB", "MiB", 16, false, nullptr},
    {"show audio only, x real time", "show_audio", "realtime_x", "x", 500, true, "not run"},
    {"show with video, x real time", "show_video", "realtime_x", "x", 10, true, "not run"},
    {"show with video peak memory", "show_video", "peak_MiB", "MiB", 200, false, "not run"},
    {"window, % of one core", "window", "core_pct", "%", 15, false, "not run (needs Xvfb)"},
    {"emulation, % of one core", "show_audio", "emulation_pct", "%", 2, false, "not run"},
    {"import of a 1 MiB XM song", "BM_xm_import", "ms", "ms", 50, false, nullptr},
};

void print_targets(const TargetReporter& reporter) {
  std::printf("\nTargets, as measured in this run\n");
  for (const Target& t : kTargets) {
    const std::string prefix = t.benchmark;
    // A prefix yields only names that were recorded, so if no such benchmark ran there is no line
    // at all, not even the when_missing text. A full name is looked up regardless and can show
    // that text.
    std::vector<std::string> names =
        prefix.back() == '/' ? reporter.named(prefix) : std::vector<std::string>{prefix};
    for (const std::string& name : names) {
      std::optional<double> v = reporter.value(name, t.counter);
      std::string line = std::string(t.what) + "  [" + name + "]";
      char figure[128];
      if (!v) {
        if (!t.when_missing) continue;
        std::snprintf(figure, sizeof figure, "-- (%s)", t.when_missing);
      } else if (t.goal == 0) {
        std::snprintf(figure, sizeof figure, "%.1f %s", *v, t.unit);
      } else {
        // The goal itself meets an "at least" target but misses a "below" one: a peak of exactly
        // 16 MiB is not met.
        const bool met = t.at_least ? *v >= t.goal : *v < t.goal;
        std::snprintf(figure, sizeof figure, "%.2f %s   (target %s %g %s: %s)", *v, t.unit, t.at_least ? ">=" : "<",
                      t.goal, t.unit, met ? "met" : "not met");
      }
      std::printf("  %-58s %s\n", line.c_str(), figure);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Handled before the library sees the arguments, as it would report --songs as unrecognized.
  if (argc == 3 && std::strcmp(argv[1], "--songs") == 0) {
    for (const bench::BenchSong& song : bench::write_bench_songs(argv[2]))
      std::printf("%s%s%s\n", song.mxm.c_str(), song.xm.empty() ? "" : " ", song.xm.c_str());
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Declared before the songs and the runs that use its files, so that the folder is removed only
  // when main returns.
  bench::ScratchFolder scratch;
  // The songs must exist before registration, which takes the list of them.
  const std::vector<bench::BenchSong> songs = bench::write_bench_songs(scratch.path() / "songs");
  bench::register_music_benchmarks(songs, scratch.path());
  bench::register_show_benchmarks(scratch.path());
  TargetReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Has to follow the runs, because the reporter holds no counters until they have been reported.
  print_targets(reporter);
  benchmark::Shutdown();
  return 0;
}
