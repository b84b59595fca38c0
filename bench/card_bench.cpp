// The GF1 model's rendering rate: seconds of card output per second of one
// host core, with 8 voices sounding at 14 active (44100 Hz) and with all 32
// voices sounding (19293.75 Hz), for each way the mixer fetches points
// (mixing: 0 one at a time, 1 gathered eight at a time, 2 from windows of
// memory, the default); and the mixer alone on runs like the default song's.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "gus/gus_access.h"
#include "platform/gf1.h"
#include "platform/gf1_mixer.h"
#include "platform/machine.h"
#include "player/player.h"

namespace {

constexpr std::uint32_t kSampleBytes = 0x10000;

// Card memory: eight-bit waves in the first 256 KiB, sixteen-bit ones in bank 1.
std::vector<std::uint8_t> sample_data() {
  std::vector<std::uint8_t> data(0x40000 + 2 * kSampleBytes);
  for (std::uint32_t i = 0; i < 0x40000; ++i)
    data[i] = static_cast<std::uint8_t>(static_cast<std::int8_t>(90 * std::sin(i * 0.05) + 30 * std::sin(i * 0.31)));
  for (std::uint32_t i = 0; i < kSampleBytes; ++i) {
    auto v = static_cast<std::int16_t>(20000 * std::sin(i * 0.021));
    data[0x40000 + 2 * i] = static_cast<std::uint8_t>(v);
    data[0x40000 + 2 * i + 1] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) >> 8);
  }
  return data;
}

// Voice v: looping (every fourth bidirectional, every third 16-bit), at
// its own pitch, pan and volume, the way a module keeps its voices busy.
void start_voice(std::uint8_t v) {
  bool wide = v % 3 == 2;
  std::uint32_t start = wide ? 0x40000 + v * 0x400 : v * 0x1800;
  std::uint32_t length = 0x600 + v * 0x90;
  std::uint8_t mode = static_cast<std::uint8_t>(0x08 | (wide ? 0x04 : 0) | (v % 4 == 3 ? 0x10 : 0));
  gus::gus_select_voice(v);
  gus::gus_write_address(0x02, start);
  gus::gus_write_address(0x04, start + length);
  gus::gus_write_address(0x0A, start);
  gus::gus_write16(0x01, static_cast<std::uint16_t>(150 + 37 * v));
  gus::gus_write8(0x0C, static_cast<std::uint8_t>(v % 16));
  gus::gus_write16(0x09, static_cast<std::uint16_t>(0xD000 + 0x200 * (v % 8)));
  gus::gus_write8(0x00, mode);
}

void BM_CardRender(benchmark::State& state) {
  const auto sounding = static_cast<unsigned>(state.range(0));
  const auto mixing = static_cast<platform::gf1_mixer::Mixing>(state.range(1));
  const platform::gf1_mixer::Mixing was = platform::gf1_mixer::set_mixing(mixing);
  platform::MachineConfig config;
  config.echo_console = false;
  platform::Machine m(config);
  player::player_reset_state();
  player::player_state.gus_port = config.card_port;
  std::vector<std::uint8_t> data = sample_data();
  gus::gus_upload(data.data(), static_cast<std::uint32_t>(data.size()));
  gus::gus_reset(sounding);
  gus::gus_out(0x000, 0x09);
  for (unsigned v = 0; v < sounding; ++v) start_voice(static_cast<std::uint8_t>(v));

  std::int64_t checksum = 0;
  m.set_audio_sink([&](const std::int16_t* s, std::size_t frames, unsigned) {
    checksum += s[0] + s[2 * frames - 1];
  });
  const platform::Counts step = platform::kPitHz / 10;  // a tenth of a second per iteration
  platform::Counts t = m.now();
  std::uint64_t first = m.gf1()->samples_rendered();
  for (auto _ : state) {
    t += step;
    m.advance_to(t);
    benchmark::DoNotOptimize(checksum);
  }
  double rate = platform::Gf1::kClockHz / static_cast<double>(m.gf1()->active_voices());
  double seconds = static_cast<double>(m.gf1()->samples_rendered() - first) / rate;
  state.counters["audio_s_per_s"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
  state.counters["output_Hz"] = rate;
  platform::gf1_mixer::set_mixing(was);
}

// The mixer alone on runs like the default song's, all at once into one
// block of mix: by its samples, 62 % 16-bit points at 0.4 to 2 points a
// sample, 15 % 16-bit at 2 to 4.7, 14 % 8-bit at 0.6 to 4 and 9 % 8-bit at
// 4.7 to 7.8; runs of 5 to 884 samples. Reported as voice-samples a second.
void BM_MixRuns(benchmark::State& state) {
  struct Run {
    bool data16;
    std::uint32_t pos;
    std::int32_t step;
    std::uint32_t n;
  };
  std::uint32_t seed = 2024;
  auto next = [&seed](std::uint32_t below) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % below;
  };
  std::vector<Run> runs;
  std::uint64_t samples = 0;
  while (samples < 2'000'000) {
    const std::uint32_t kind = next(100);
    Run r;
    r.data16 = kind < 77;
    r.step = static_cast<std::int32_t>(kind < 62 ? 200 + next(825) : kind < 77 ? 1025 + next(1375)
                                                 : kind < 91 ? 300 + next(1750) : 2400 + next(1600));
    r.n = 5 + next(880);
    // 16-bit runs inside bank 1's first part, 8-bit ones anywhere below it.
    r.pos = (r.data16 ? 0x40000 + next(0x10000) : next(0x30000)) << 9 | next(512);
    runs.push_back(r);
    samples += r.n;
  }
  std::vector<std::uint8_t> memory(platform::Gf1::kMemoryBytes + 16 + platform::gf1_mixer::kReadSlack);
  for (std::uint32_t i = 0; i < memory.size(); ++i) memory[i] = static_cast<std::uint8_t>(next(256));
  std::vector<std::int32_t> left(1024 + platform::gf1_mixer::kMixSlack), right(left.size());
  std::vector<std::int16_t> scratch(1024);
  const platform::gf1_mixer::Mixing was =
      platform::gf1_mixer::set_mixing(static_cast<platform::gf1_mixer::Mixing>(state.range(0)));
  for (auto _ : state) {
    std::uint32_t at = 0;
    for (const Run& r : runs) {
      if (at + r.n > 1024) at = 0;
      platform::gf1_mixer::mix_run(memory.data(), r.data16, r.pos, r.step, r.n, {23456, 6}, {-12345, 7},
                                   left.data() + at, right.data() + at, scratch.data());
      at += r.n / 2;
    }
    benchmark::DoNotOptimize(left.data());
    benchmark::ClobberMemory();
  }
  state.counters["voice_samples_per_s"] =
      benchmark::Counter(static_cast<double>(samples) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
  platform::gf1_mixer::set_mixing(was);
}

}  // namespace

// Mixing 2: the AVX2 windows, 3: the AVX-512 ones (where the host has them).
BENCHMARK(BM_MixRuns)->ArgName("mixing")->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CardRender)
    ->ArgNames({"voices", "mixing"})
    ->ArgsProduct({{8, 32}, {0, 1, 2, 3}})
    ->Unit(benchmark::kMillisecond);
