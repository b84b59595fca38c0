// The module check on a large module: one pattern of 16 million empty rows
// over 32 channels, named by one order and by all 256. The check walks a
// pattern once however many orders name it and pays per entry, not per
// channel, so both cost about what it takes to read the pattern's bytes
// once (the baseline: counting its zero bytes).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "player/image_check.h"
#include "player/mxm_format.h"
#include "tools/writers/mxm_builder.h"

namespace {

constexpr std::uint32_t kRows = 16u << 20;

// A small module whose only pattern is replaced by one of kRows empty rows
// at the end of the file.
std::vector<std::uint8_t> large_module(unsigned orders) {
  tools::Module m;
  m.channels = 32;
  m.patterns = {tools::Pattern{1}};
  m.orders.assign(orders, 0);
  std::vector<std::uint8_t> file = m.build();
  const auto at = static_cast<std::uint32_t>(file.size());
  tools::put_u32(file, player::header_offset::pattern_table, at);
  file.resize(at + player::pattern_offset::rows + kRows, 0);
  tools::put_u32(file, at + player::pattern_offset::row_count, kRows);
  return file;
}

void BM_image_check(benchmark::State& state) {
  const std::vector<std::uint8_t> image = large_module(static_cast<unsigned>(state.range(0)));
  if (!player::module_image_problem(image.data(), image.size()).empty()) std::abort();
  for (auto _ : state) benchmark::DoNotOptimize(player::module_image_problem(image.data(), image.size()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * image.size()));
}
BENCHMARK(BM_image_check)->ArgName("orders")->Arg(1)->Arg(256)->Unit(benchmark::kMillisecond);

void BM_image_check_baseline_read_once(benchmark::State& state) {
  const std::vector<std::uint8_t> image = large_module(1);
  for (auto _ : state) benchmark::DoNotOptimize(std::count(image.begin(), image.end(), 0));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * image.size()));
}
BENCHMARK(BM_image_check_baseline_read_once)->Unit(benchmark::kMillisecond);

}  // namespace
