// The resampler alone: ten seconds of the card's stereo output at 617400 /
// voices Hz to 44.1 kHz, in blocks of 512 frames (about a player tick), by
// the polyphase filter on each of its paths (way 1 plain, 2 AVX2, 3
// AVX-512) and by libsoxr's high quality (way 0, the resampler of before):
// output frames per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "libvrede/polyphase_resampler.h"
#include "libvrede/soxr_library.h"
#include "platform/gf1.h"

namespace {

std::vector<std::int16_t> card_output(std::size_t frames, double rate) {
  std::vector<std::int16_t> v(2 * frames);
  std::uint32_t noise = 1;
  for (std::size_t i = 0; i < frames; ++i) {
    noise = noise * 1664525u + 1013904223u;
    const double t = static_cast<double>(i) / rate;
    const double s = 9000 * std::sin(2 * M_PI * 220 * t) + 5000 * std::sin(2 * M_PI * 3150 * t) +
                     static_cast<double>(static_cast<std::int32_t>(noise) >> 20);
    v[2 * i] = static_cast<std::int16_t>(s);
    v[2 * i + 1] = static_cast<std::int16_t>(-0.7 * s);
  }
  return v;
}

void BM_Resample(benchmark::State& state) {
  const auto voices = static_cast<unsigned>(state.range(0));
  const auto way = state.range(1);
  const double rate = static_cast<double>(platform::Gf1::kClockHz) / voices;
  const auto in = card_output(static_cast<std::size_t>(10 * rate), rate);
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
      soxr_io_spec_t io = soxr.soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
      io.flags |= SOXR_NO_DITHER;
      soxr_quality_spec_t quality = soxr.soxr_quality_spec(SOXR_HQ, 0);
      soxr_runtime_spec_t runtime = soxr.soxr_runtime_spec(1);
      soxr_error_t e = nullptr;
      soxr_t s = soxr.soxr_create(rate, 44100, 2, &e, &io, &quality, &runtime);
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
