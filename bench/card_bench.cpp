// The GF1 model's rendering rate: seconds of card output per second of one
// host core, with 8 voices sounding at 14 active (44100 Hz) and with all 32
// voices sounding (19293.75 Hz), for each way the mixer fetches points
// (mixing: 0 one at a time, 1 gathered eight at a time, 2 from windows of
// memory, the default).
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

}  // namespace

BENCHMARK(BM_CardRender)
    ->ArgNames({"voices", "mixing"})
    ->ArgsProduct({{8, 32}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond);
