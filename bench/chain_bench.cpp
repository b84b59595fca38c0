// The whole chain of the music: the player's timer ticks (voice output and
// sequencer tick) and the GF1 model rendering the voices, on a module of 8
// and one of 32 channels with a looping note on every channel and effects
// running. Reported as seconds of audio per second of one host core; with
// `resampled` the card's output is also converted to 44100 Hz as `render`
// does (a plain copy at 14 voices, where the card already makes 44100).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "driver/driver.h"
#include "libvrede/audio_resampler.h"
#include "platform/dos.h"
#include "platform/gf1.h"
#include "platform/machine.h"
#include "player/player.h"
#include "tools/writers/mxm_builder.h"

namespace {

// A wave with some overtones, `period` points long, repeated over `length`
// points and looped.
tools::Sample wave(bool sixteen_bit, std::uint32_t length, double period, tools::Loop loop) {
  tools::Sample s;
  s.sixteen_bit = sixteen_bit;
  const double amplitude = sixteen_bit ? 12000 : 60;
  for (std::uint32_t i = 0; i < length; ++i) {
    const double x = 2 * 3.14159265358979 * i / period;
    s.points.push_back(
        static_cast<std::int16_t>(amplitude * (std::sin(x) + 0.5 * std::sin(3 * x) + 0.25 * std::sin(7 * x))));
  }
  s.loop = loop;
  s.loop_start = length / 4;
  s.loop_end = length;
  return s;
}

// Every channel strikes a note every 16 rows, at its own row, and plays an
// effect on the row after: vibrato, volume slide, portamento or arpeggio.
// The 32-channel song is mixed quieter, as such songs are, so that it does
// not clip.
tools::Module busy_module(std::uint32_t channels) {
  using namespace tools;
  Module m;
  m.channels = channels;
  m.speed = 6;
  m.tempo = 125;
  m.instruments.push_back(Instrument::single(wave(false, 8000, 64, Loop::forward)));
  m.instruments.push_back(Instrument::single(wave(true, 12000, 90, Loop::forward)));
  m.instruments.push_back(Instrument::single(wave(false, 5000, 37, Loop::bidirectional)));
  Instrument pad = Instrument::single(wave(true, 20000, 150, Loop::bidirectional));
  pad.volume_envelope = Envelope::at_ticks({{0, 64}, {20, 40}, {60, 48}});
  pad.volume_envelope.sustain = 2;
  pad.autovib = {.wave = 0, .sweep = 8, .depth = 4, .rate = 6};
  m.instruments.push_back(pad);

  constexpr std::pair<std::uint8_t, std::uint8_t> kEffects[] = {
      {effect::vibrato, 0x46}, {effect::volume_slide, 0x01}, {effect::porta_up, 0x02}, {effect::arpeggio, 0x37}};
  const char* notes[] = {"C-3", "E-3", "G-3", "C-4", "D-4", "A-3", "F-3", "B-3"};
  for (unsigned p = 0; p < 2; ++p) {
    Pattern pattern{64};
    for (std::uint32_t c = 0; c < channels; ++c) {
      for (std::uint32_t row = (c * 3 + p * 5) % 16; row < 64; row += 16) {
        const auto instrument = static_cast<std::uint8_t>(1 + (c + row / 16) % 4);
        pattern.put(row, {.channel = static_cast<std::uint8_t>(c),
                          .note = note(notes[(c + row / 16 + p) % 8]),
                          .instrument = instrument,
                          .volume = volcol::set(channels > 8 ? 12 + c % 16 : 40 + c % 24)});
        if (row + 1 == 64) continue;
        const auto& [number, param] = kEffects[(c + row) % 4];
        pattern.put(row + 1, {.channel = static_cast<std::uint8_t>(c), .effect = number, .param = param});
      }
    }
    m.patterns.push_back(pattern);
  }
  m.orders = {0, 1};
  return m;
}

void BM_Chain(benchmark::State& state) {
  const auto channels = static_cast<std::uint32_t>(state.range(0));
  const bool resampled = state.range(1) != 0;
  std::vector<std::uint8_t> image = busy_module(channels).build();

  platform::MachineConfig config;
  config.echo_console = false;
  platform::Machine m(config);
  vrede::AudioResampler resampler(44100, 100);
  std::vector<std::int16_t> out;
  std::int64_t checksum = 0;
  m.set_audio_sink([&](const std::int16_t* s, std::size_t frames, unsigned voices) {
    if (resampled) {
      resampler.feed(s, frames, voices, out);
      if (!out.empty()) checksum += out.back();
      out.clear();
    } else {
      checksum += s[0] + s[2 * frames - 1];
    }
  });
  player::player_reset_state();
  if (!driver::player_load(platform::dos_psp_selector(), player::kLongestSlice, image.data(), image.size())) {
    state.SkipWithError("the benchmark module was refused");
    return;
  }
  driver::player_start(0);
  // A second in, every channel has struck its first note.
  platform::Counts t = m.now() + platform::kPitHz;
  m.advance_to(t);

  const platform::Counts step = platform::kPitHz / 10;  // a tenth of a second per iteration
  const platform::Counts from = t;
  for (auto _ : state) {
    t += step;
    m.advance_to(t);
    benchmark::DoNotOptimize(checksum);
  }
  state.counters["audio_s_per_s"] =
      benchmark::Counter(platform::counts_to_seconds(t - from), benchmark::Counter::kIsRate);
  state.counters["card_Hz"] = platform::Gf1::kClockHz / static_cast<double>(m.gf1()->active_voices());
  driver::player_stop();
}

}  // namespace

BENCHMARK(BM_Chain)
    ->ArgNames({"channels", "resampled"})
    ->Args({8, 0})
    ->Args({32, 0})
    ->Args({8, 1})
    ->Args({32, 1})
    ->Unit(benchmark::kMillisecond);
