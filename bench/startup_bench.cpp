// Start-up to the first sample: a one-second render of the four-channel
// benchmark song as a whole process, `vrede-tool render -s 1` against
// libxmp's player `xmp -t 1 -o OUT.wav` and libopenmpt's `openmpt123
// --render --end-time 1` on the same song as XM (Debian's programs, run as
// they are; a side whose program is missing is left out). CPU milliseconds
// of each, medians of 21 rounds with their spread, and ours over each of
// theirs; each round runs the three in turn, the first of one round the last
// of the next, every output removed untimed before its run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "process_run.h"
#include "spread.h"
#include "startup_bench.h"

namespace bench {
namespace {

namespace fs = std::filesystem;

struct Side {
  std::string counter;
  std::vector<std::string> command;
  fs::path output;
  std::vector<double> ms;
};

std::string program_on_path(const char* name) {
  for (const char* folder : {"/usr/bin", "/usr/local/bin"}) {
    const fs::path p = fs::path(folder) / name;
    std::error_code ec;
    if (fs::exists(p, ec)) return p.string();
  }
  return {};
}

void BM_startup(benchmark::State& state, BenchSong song, fs::path scratch) {
  const fs::path folder = scratch / "startup";
  fs::create_directories(folder);
  // openmpt123 writes its file beside the song: the song gets a copy of its own there.
  const fs::path xm = folder / song.xm.filename();
  fs::copy_file(song.xm, xm, fs::copy_options::overwrite_existing);
  std::vector<Side> sides;
  sides.push_back({"ours_ms",
                   {built_program("vrede-tool").string(), "render", song.mxm.string(), "-s", "1", "-o",
                    (folder / "ours.wav").string()},
                   folder / "ours.wav",
                   {}});
  if (const std::string xmp = program_on_path("xmp"); !xmp.empty())
    sides.push_back({"xmp_ms", {xmp, "-q", "-t", "1", "-o", (folder / "xmp.wav").string(), xm.string()},
                     folder / "xmp.wav", {}});
  if (const std::string openmpt = program_on_path("openmpt123"); !openmpt.empty())
    sides.push_back({"openmpt_ms", {openmpt, "-q", "--end-time", "1", "--no-float", "--render", xm.string()},
                     fs::path(xm.string() + ".wav"), {}});
  std::size_t first = 0;
  for (auto _ : state) {
    double cpu = 0;
    for (std::size_t k = 0; k < sides.size(); ++k) {
      Side& side = sides[(first + k) % sides.size()];
      std::error_code ec;
      fs::remove(side.output, ec);
      const ProcessTimes t = run_process(side.command);
      if (t.status != 0) {
        state.SkipWithError((side.command.front() + " failed").c_str());
        return;
      }
      side.ms.push_back(1000 * t.cpu_s);
      cpu += t.cpu_s;
    }
    first = (first + 1) % sides.size();
    state.SetIterationTime(cpu);
  }
  for (const Side& side : sides) count_spread(state, side.counter, side.ms);
  // Ours over theirs, round by round.
  for (std::size_t s = 1; s < sides.size(); ++s) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < sides[0].ms.size(); ++i) ratios.push_back(sides[0].ms[i] / sides[s].ms[i]);
    count_spread(state, "ours_over_" + sides[s].counter.substr(0, sides[s].counter.size() - 3), ratios);
  }
}

}  // namespace

void register_startup_benchmark(const std::vector<BenchSong>& songs, const fs::path& scratch) {
  for (const BenchSong& song : songs)
    if (song.name == "four" && !song.xm.empty())
      benchmark::RegisterBenchmark("startup/four", BM_startup, song, scratch)
          ->UseManualTime()
          ->Iterations(21)
          ->Unit(benchmark::kMillisecond);
}

}  // namespace bench
