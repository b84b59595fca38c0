// The resampler alone: ten seconds of the card's stereo output at 617400 /
// voices Hz to 44.1 kHz, in blocks of 512 frames (about a player tick), by
// the polyphase filter on each of its paths (way 1 plain, 2 AVX2, 3
// AVX-512) and by libsoxr's high quality (way 0, the resampler of before):
// output frames per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "libvrede/polyphase_resampler.h"
#include "libvrede/soxr_library.h"
#include "platform/gf1.h"
#include "tests/support/card_signal.h"

namespace {

void BM_Resample(benchmark::State& state) {
  const auto voices = static_cast<unsigned>(state.range(0));
  const auto way = state.range(1);
  const double rate = static_cast<double>(platform::Gf1::kClockHz) / voices;
  const auto in = test_support::card_signal(static_cast<std::size_t>(10 * rate), rate);
  const std::size_t frames = in.size() / 2;
  std::vector<std::int16_t> out;
  out.reserve(2 * 44100 * 11);
  const vrede::Resampling was = vrede::resampling();
  if (way > 0) {
    const auto want = static_cast<vrede::Resampling>(way - 1);
    if (vrede::set_resampling(want) != want) {
      vrede::set_resampling(was);
      state.SkipWithError("the host lacks this path");
      return;
    }
  }
  std::size_t made = 0;
  for (auto _ : state) {
    out.clear();
    if (way == 0) {
      const vrede::SoxrLibrary& soxr = vrede::soxr_library();
      soxr_t s = vrede::create_soxr_resampler(rate, 44100);
      std::vector<std::int16_t> block(2 * 4096);
      // Each block in, all it gives out; then the end, until soxr has nothing left.
      for (std::size_t at = 0;; at += 512) {
        const bool end = at >= frames;
        const std::int16_t* from = end ? nullptr : in.data() + 2 * at;
        std::size_t left = end ? 0 : std::min<std::size_t>(512, frames - at), got = 0;
        do {
          std::size_t used = 0;
          soxr.soxr_process(s, from, left, end ? nullptr : &used, block.data(), 4096, &got);
          out.insert(out.end(), block.begin(), block.begin() + 2 * static_cast<std::ptrdiff_t>(got));
          if (from) from += 2 * used;
          left -= used;
        } while (left || got == 4096);
        if (end) break;
      }
      soxr.soxr_delete(s);
    } else {
      auto r = vrede::PolyphaseResampler::make(platform::Gf1::kClockHz, 44100ull * voices);
      for (std::size_t at = 0; at < frames; at += 512)
        r->feed(in.data() + 2 * at, std::min<std::size_t>(512, frames - at), out);
      r->flush(out);
    }
    benchmark::DoNotOptimize(out.data());
    made += out.size() / 2;
  }
  vrede::set_resampling(was);
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(made), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Resample)->ArgNames({"voices", "way"})->ArgsProduct({{16, 32}, {0, 1, 2, 3}})->Unit(benchmark::kMillisecond);

}  // namespace
