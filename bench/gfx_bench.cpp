// The work of one pass of the scene script's picture loops: decoding a
// 320 x 200 picture from disk and blitting it. Both have to stay far below
// one frame (14.3 ms at 70 Hz).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_songs.h"
#include "gfx/pcx.h"
#include "gfx/screen.h"
#include "platform/machine.h"
#include "tests/support/temp_folder.h"
#include "tools/writers/pcx_writer.h"

namespace {

// A fresh machine whose data folder holds one full-screen picture with a
// mix of runs and single pixels, like the show's pictures.
struct PictureOnDisk {
  PictureOnDisk() {
    std::filesystem::create_directory(root / "data");
    std::vector<std::uint8_t> pixels(320 * 200);
    for (std::size_t i = 0; i < pixels.size(); ++i)
      pixels[i] = static_cast<std::uint8_t>((i % 320) / 12 + (i / 320) / 7 + ((i * 2654435761u) >> 28));
    std::array<std::uint8_t, 768> palette{};
    std::string error;
    if (!tools::pcx_write_file(root / "data" / "vasko.pcx", 320, 200, pixels.data(), palette, error)) std::abort();
    platform::MachineConfig config;
    config.card = false;
    config.echo_console = false;
    config.data_root = root;
    machine = std::make_unique<platform::Machine>(config);
  }
  // The folder goes after the machine that reads from it.
  test_support::TempFolder folder{"vrede-bench"};
  const std::filesystem::path& root = folder.path();
  std::unique_ptr<platform::Machine> machine;
};

void BM_pcx_load_picture(benchmark::State& state) {
  PictureOnDisk disk;
  const std::uint32_t size = gfx::pcx_picture_size("data\\vasko.pcx");
  std::vector<std::uint8_t> picture(size);
  for (auto _ : state) {
    gfx::pcx_load_picture("data\\vasko.pcx", picture.data(), size);
    benchmark::DoNotOptimize(picture.data());
  }
}
BENCHMARK(BM_pcx_load_picture)->Unit(benchmark::kMicrosecond);

// Every picture of the default data set, one after another, as the show's
// loops decode them; per picture.
void BM_pcx_show_pictures(benchmark::State& state) {
  const std::filesystem::path data = bench::build_dir() / "data";
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(data, ec))
    if (entry.path().extension() == ".pcx") names.push_back("data\\" + entry.path().filename().string());
  if (names.empty()) {
    state.SkipWithError("no pictures in the build's data folder");
    return;
  }
  platform::MachineConfig config;
  config.card = false;
  config.echo_console = false;
  config.data_root = bench::build_dir();
  platform::Machine machine(config);
  std::vector<std::uint8_t> picture(gfx::kPictureHeaderBytes + 320 * 200);
  std::size_t k = 0;
  for (auto _ : state) {
    gfx::pcx_load_picture(names[k].c_str(), picture.data(), static_cast<std::uint32_t>(picture.size()));
    benchmark::DoNotOptimize(picture.data());
    k = (k + 1) % names.size();
  }
}
BENCHMARK(BM_pcx_show_pictures)->Unit(benchmark::kMicrosecond);

void BM_screen_blit(benchmark::State& state) {
  PictureOnDisk disk;
  const std::uint32_t size = gfx::pcx_picture_size("data\\vasko.pcx");
  std::vector<std::uint8_t> picture(size);
  gfx::pcx_load_picture("data\\vasko.pcx", picture.data(), size);
  gfx::screen_set_mode(0x13);
  for (auto _ : state) {
    gfx::screen_blit(0, 0, picture.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_screen_blit)->Unit(benchmark::kMicrosecond);

}  // namespace
