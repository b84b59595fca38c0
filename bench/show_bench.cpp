// The whole show rendered headless in this process on the default data set:
// emulated seconds per host second with sound only and with snapshots (the
// MP4 is measured as a whole process, in show_process_bench).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "demo/main.h"
#include "host/headless.h"
#include "player/player.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// VREDE_BUILD_DIR wins when it is set; otherwise the data folder beside the running executable is
// used. The error_code overload does not throw, so a failed link lookup gives an empty path and
// with it the relative folder "data".
fs::path data_folder() {
  if (const char* build = std::getenv("VREDE_BUILD_DIR")) return fs::path(build) / "data";
  std::error_code ec;
  return fs::read_symlink("/proc/self/exe", ec).parent_path() / "data";
}

// Each iteration gets fresh options, which `ask` fills with the outputs wanted inside the
// temporary folder. The machine config and the font are set up once, outside the timed loop.
void render_show(benchmark::State& state, const std::function<void(host::HeadlessOptions&, const fs::path&)>& ask) {
  const fs::path data = data_folder();
  if (!fs::exists(data / "vrede.mxm")) {
    state.SkipWithError("the default data set is not built (build the default_data target)");
    return;
  }
  host::ConsoleFont font;
  std::string error;
  if (!host::load_default_console_font(font, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  platform::MachineConfig config;
  config.echo_console = false;
  config.data_dir = data;
  const test_support::TempFolder run("vrede-show-bench");
  double emulated = 0;
  for (auto _ : state) {
    host::HeadlessOptions options;
    ask(options, run.path());
    // The player's state belongs to the process and not to one run, so it is cleared before the
    // show starts again.
    player::player_reset_state();
    host::HeadlessResult r = host::render_headless(demo::program_main, config, options, font);
    if (r.end != host::HeadlessResult::End::program_ended) {
      state.SkipWithError(r.error.empty() ? "the show did not end" : r.error.c_str());
      return;
    }
    emulated += platform::counts_to_seconds(r.length);
  }
  // The summed seconds go in undivided: kIsRate makes the library divide them by the time it
  // measured over the iterations.
  state.counters["emulated_s_per_s"] = benchmark::Counter(emulated, benchmark::Counter::kIsRate);
  state.counters["show_seconds"] = emulated / static_cast<double>(state.iterations());
}

void BM_show_audio_only(benchmark::State& state) {
  render_show(state, [](host::HeadlessOptions& o, const fs::path& out) { o.audio_file = out / "show.wav"; });
}

void BM_show_with_snapshots(benchmark::State& state) {
  render_show(state, [](host::HeadlessOptions& o, const fs::path& out) {
    o.audio_file = out / "show.wav";
    // 28 pictures, from at5.png at 5 seconds to at140.png at 140.
    for (int s = 5; s <= 140; s += 5)
      o.snapshots.push_back({platform::seconds_to_counts(s), out / ("at" + std::to_string(s) + ".png")});
  });
}

BENCHMARK(BM_show_audio_only)->Unit(benchmark::kSecond)->Iterations(2);
BENCHMARK(BM_show_with_snapshots)->Unit(benchmark::kSecond)->Iterations(2);

}  // namespace
