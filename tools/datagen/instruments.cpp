#include "tools/datagen/instruments.h"

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <utility>
#include <vector>

#include "tools/synthesis/synth_additive.h"
#include "tools/synthesis/synth_filter.h"
#include "tools/synthesis/synth_fixed.h"

namespace datagen {
namespace {

using tools::Envelope;
using tools::Instrument;
using tools::Loop;
using tools::Sample;
using tools::kOneQ30;
using tools::mul_q30;

// Note 49 without transpose plays about 8355 points a second (with up to 14
// channels the card runs at 44100 Hz). Samples are made at 2, 4 or 8 times
// that rate and transposed up by as many octaves, so that note 49 plays them
// at their own speed. The tonal instruments use the highest rate: a period
// of 256 points there is a C (261.1 Hz), so note 49 is C-4, and the card's
// frequency values are large enough to keep even the bass in tune.
constexpr std::uint32_t kRate1 = 16710;
constexpr std::uint32_t kRate2 = 33420;
constexpr std::uint32_t kToneRate = 66840;
constexpr std::int16_t kTranspose1 = 3072;     // one octave up
constexpr std::int16_t kTranspose2 = 6144;     // two octaves up
constexpr std::int16_t kToneTranspose = 9216;  // three octaves up
constexpr std::uint32_t kPeriod = 256;

// Milliseconds to points at a rate.
constexpr std::uint32_t ms(std::uint32_t milliseconds, std::uint32_t rate) { return milliseconds * rate / 1000; }

// A value that decays from 1 (Q30) with a half-life, one step per sample.
struct Decay {
  std::int64_t value = kOneQ30;
  std::int64_t factor;
  explicit Decay(std::uint32_t half_life) : factor(tools::half_life_factor_q30(half_life)) {}
  std::int64_t step() {
    const std::int64_t v = value;
    value = mul_q30(value, factor);
    return v;
  }
};

// Linear fade to zero over the last `length` points; the last point is 0.
void fade_tail(std::vector<std::int32_t>& v, std::size_t length) {
  const std::size_t n = v.size();
  if (length > n) length = n;
  for (std::size_t i = 0; i < length; ++i) {
    const std::size_t k = n - length + i;
    v[k] = static_cast<std::int32_t>(static_cast<std::int64_t>(v[k]) * static_cast<std::int64_t>(length - 1 - i) /
                                     static_cast<std::int64_t>(length));
  }
}

// Soft saturation of a value at the scale of `unit`: 1.5x - 0.5x^3.
std::int32_t soft_clip(std::int64_t x, std::int64_t unit) {
  if (x > unit) x = unit;
  if (x < -unit) x = -unit;
  return static_cast<std::int32_t>((3 * x - (x * x / unit) * x / unit) / 2);
}

// The points scaled so that the largest magnitude is `peak` (at 16-bit
// scale), and brought to -128..127 for an 8-bit sample.
Sample make_sample(const std::vector<std::int32_t>& raw, bool sixteen_bit, std::uint8_t volume,
                   std::uint8_t panning, std::int16_t transpose, std::int32_t peak = 28000) {
  Sample s;
  s.points.resize(raw.size());
  std::int64_t largest = 1;
  for (std::int32_t v : raw) largest = std::max<std::int64_t>(largest, std::abs(v));
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const std::int16_t p = tools::saturate16(raw[i] * std::int64_t{peak} / largest);
    s.points[i] = sixteen_bit ? p : static_cast<std::int16_t>(tools::clamp_i32((p + 128) >> 8, -128, 127));
  }
  s.sixteen_bit = sixteen_bit;
  s.default_volume = volume;
  s.default_panning = panning;
  s.transpose = transpose;
  return s;
}

Instrument one_sample_instrument(Sample sample) { return Instrument::single(std::move(sample)); }

// An envelope from {length, value} points, with optional sustain and loop
// point numbers (-1 = none).
Envelope envelope(std::initializer_list<tools::EnvelopePoint> points, int sustain, int loop_start, int loop_end) {
  Envelope e;
  e.points = points;
  e.sustain = sustain < 0 ? 0xFF : static_cast<std::uint8_t>(sustain);
  e.loop_start = loop_start < 0 ? 0 : static_cast<std::uint8_t>(loop_start);
  e.loop_end = loop_end < 0 ? 0xFF : static_cast<std::uint8_t>(loop_end);
  return e;
}

// --- Drums -------------------------------------------------------------------

Instrument kick() {
  const std::uint32_t n = ms(420, kRate1);
  std::vector<std::int32_t> v(n);
  tools::Rng rng{0x4B1C4u};
  Decay pitch(ms(20, kRate1)), body(ms(110, kRate1)), click(ms(2, kRate1));
  std::uint32_t phase = 0;
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::int64_t e = pitch.step();
    const std::uint64_t mhz = 47000 + static_cast<std::uint64_t>((std::int64_t{160000} * e) >> 30);
    phase += tools::phase_step_millihz(mhz, kRate1);
    const std::int64_t a = body.step();
    const std::int64_t tone = (static_cast<std::int64_t>(tools::sine_q30(phase)) >> 15) * a >> 30;
    const std::int64_t c = (rng.noise16() * click.step()) >> 31;
    v[i] = soft_clip((tone * 3) / 2 + c, 32768);
  }
  fade_tail(v, ms(30, kRate1));
  return one_sample_instrument(make_sample(v, true, 64, 128, kTranspose1, 30000));
}

Instrument snare() {
  const std::uint32_t n = ms(320, kRate2);
  std::vector<std::int32_t> v(n);
  tools::Rng rng{0x5A4E1u};
  tools::StateVariableFilter hp;
  hp.set_cutoff(1400000, kRate2);
  hp.set_q_milli(800);
  Decay tone_amp(ms(28, kRate2)), ring_amp(ms(14, kRate2)), noise_amp(ms(60, kRate2)), drop(ms(15, kRate2));
  std::uint32_t p1 = 0, p2 = 0;
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::int64_t d = drop.step();
    p1 += tools::phase_step_millihz(180000 + static_cast<std::uint64_t>((60000 * d) >> 30), kRate2);
    p2 += tools::phase_step_millihz(330000, kRate2);
    const std::int64_t tone = ((tools::sine_q30(p1) >> 15) * tone_amp.step() >> 30) +
                              ((tools::sine_q30(p2) >> 16) * ring_amp.step() >> 30);
    hp.process(rng.noise16());
    const std::int64_t noise = (static_cast<std::int64_t>(hp.highpass()) * noise_amp.step()) >> 30;
    v[i] = static_cast<std::int32_t>(tone * 5 / 8 + noise);
  }
  fade_tail(v, ms(40, kRate2));
  return one_sample_instrument(make_sample(v, true, 56, 128, kTranspose2));
}

Instrument clap() {
  const std::uint32_t n = ms(300, kRate2);
  std::vector<std::int32_t> v(n);
  tools::Rng rng{0xC1A9u};
  tools::StateVariableFilter bp;
  bp.set_cutoff(1150000, kRate2);
  bp.set_q_milli(1800);
  const std::uint32_t gap = ms(11, kRate2);
  const std::int64_t burst_factor = tools::half_life_factor_q30(ms(3, kRate2));
  const std::int64_t tail_factor = tools::half_life_factor_q30(ms(45, kRate2));
  std::int64_t amp = 0;
  for (std::uint32_t i = 0; i < n; ++i) {
    if (i == 0 || i == gap || i == 2 * gap || i == 3 * gap) amp = kOneQ30;
    amp = mul_q30(amp, i >= 3 * gap ? tail_factor : burst_factor);
    bp.process(rng.noise16());
    v[i] = static_cast<std::int32_t>((static_cast<std::int64_t>(bp.bandpass()) * amp) >> 30);
  }
  fade_tail(v, ms(30, kRate2));
  return one_sample_instrument(make_sample(v, true, 52, 128, kTranspose2));
}

// Metallic noise: six square waves at inharmonic ratios plus white noise,
// high-passed.
std::vector<std::int32_t> metal(std::uint32_t n, std::uint32_t half_life, std::uint32_t seed) {
  static constexpr std::uint32_t kMilliHz[6] = {2053000, 3044000, 3696000, 5227000, 5400000, 8000000};
  std::vector<std::int32_t> v(n);
  tools::Rng rng{seed};
  tools::StateVariableFilter hp;
  hp.set_cutoff(5200000, kRate2);
  hp.set_q_milli(900);
  std::uint32_t phase[6] = {};
  std::uint32_t step[6];
  for (int k = 0; k < 6; ++k) step[k] = tools::phase_step_millihz(kMilliHz[k], kRate2);
  Decay amp(half_life);
  for (std::uint32_t i = 0; i < n; ++i) {
    std::int32_t x = rng.noise16() / 2;
    for (int k = 0; k < 6; ++k) {
      phase[k] += step[k];
      x += (phase[k] < 0x80000000u ? 2600 : -2600);
    }
    hp.process(x);
    const std::int64_t a = i < 40 ? mul_q30(amp.value, kOneQ30 * i / 40) : amp.step();
    v[i] = static_cast<std::int32_t>((static_cast<std::int64_t>(hp.highpass()) * a) >> 30);
  }
  fade_tail(v, ms(8, kRate2));
  return v;
}

Instrument closed_hat() {
  return one_sample_instrument(make_sample(metal(ms(70, kRate2), ms(11, kRate2), 0x4A7u), false, 40, 150, kTranspose2));
}

Instrument open_hat() {
  Instrument in = one_sample_instrument(make_sample(metal(ms(600, kRate2), ms(110, kRate2), 0x0BE4u), false, 36, 104, kTranspose2));
  // A note-off chokes it quickly.
  in.volume_envelope = envelope({{8, 64}, {30, 56}, {0, 40}}, 1, -1, -1);
  in.fadeout = 5000;
  return in;
}

Instrument tom() {
  const std::uint32_t n = ms(500, kRate1);
  std::vector<std::int32_t> v(n);
  Decay pitch(ms(45, kRate1)), amp(ms(95, kRate1));
  std::uint32_t phase = 0;
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::uint64_t mhz = 130500 + static_cast<std::uint64_t>((std::int64_t{80000} * pitch.step()) >> 30);
    phase += tools::phase_step_millihz(mhz, kRate1);
    v[i] = static_cast<std::int32_t>(((tools::sine_q30(phase) >> 15) * amp.step()) >> 30);
  }
  fade_tail(v, ms(40, kRate1));
  return one_sample_instrument(make_sample(v, true, 56, 128, kTranspose1));
}

// --- Tonal instruments -------------------------------------------------------

// Gain of harmonic h under a soft low-pass at harmonic c (both Q8): c^2 / (c^2 + h^2), Q30.
std::int64_t lowpass_gain(std::int64_t c_q8, std::int64_t h) {
  const std::int64_t c2 = c_q8 * c_q8, h2 = (h * 256) * (h * 256);
  return (c2 << 30) / (c2 + h2);
}

Instrument bass() {
  // A filtered saw with a sub sine: the filter closes over the first 25
  // periods, then four steady periods loop.
  constexpr int kHarmonics = 28;
  constexpr std::uint32_t kAttack = 25 * kPeriod, kLoop = 4 * kPeriod;
  const tools::SineTable table(kPeriod);
  const auto saw = tools::saw_harmonics(kHarmonics);
  std::vector<std::int32_t> v(kAttack + kLoop + 1);
  Decay env(1040);
  const std::int64_t c_start = 16 * 256, c_end = 3 * 256 + 128;
  for (std::uint32_t i = 0; i < v.size(); ++i) {
    const std::int64_t e = i < kAttack ? env.step() : 0;
    const std::int64_t c = c_end + (((c_start - c_end) * e) >> 30);
    std::int64_t sum = 0;
    for (int h = 1; h <= kHarmonics; ++h)
      sum += (static_cast<std::int64_t>(table.at(std::uint64_t{i} * h)) >> 14) * saw[h] / 65536 *
             lowpass_gain(c, h) >> 30;
    sum += (static_cast<std::int64_t>(table.at(i)) >> 14) / 2;  // sub
    v[i] = static_cast<std::int32_t>(sum);
  }
  Sample s = make_sample(v, true, 60, 128, kToneTranspose, 26000);
  s.loop = Loop::forward;
  s.loop_start = kAttack;
  s.loop_end = kAttack + kLoop;
  Instrument in = one_sample_instrument(std::move(s));
  in.volume_envelope = envelope({{2, 64}, {14, 58}, {0, 50}}, 2, -1, -1);
  in.fadeout = 3000;
  return in;
}

Instrument pad() {
  // Three detuned saws (127, 128 and 129 periods in the loop), an octave
  // below and one above: a slow chorus that repeats every 32768 points.
  constexpr std::uint32_t kLength = 128 * kPeriod;
  const tools::SineTable table(kLength);
  struct Voice {
    std::uint32_t cycles;
    std::int32_t level;  // Q8
  };
  static constexpr Voice kVoices[] = {{128, 256}, {127, 200}, {129, 200}, {64, 120}, {256, 60}};
  tools::Rng rng{0xFADu};
  std::vector<std::int32_t> v(kLength + 1, 0);
  for (const Voice& voice : kVoices) {
    const int harmonics = static_cast<int>(3600 / voice.cycles);
    for (int h = 1; h <= harmonics; ++h) {
      const std::uint32_t offset = rng.below(kLength);
      const std::int64_t amp = (std::int64_t{voice.level} * 65536 / h) * lowpass_gain(7 * 256, h) >> 30;
      for (std::uint32_t i = 0; i <= kLength; ++i)
        v[i] += static_cast<std::int32_t>(
            (static_cast<std::int64_t>(table.at(std::uint64_t{i} * voice.cycles * h + offset)) >> 14) * amp >> 24);
    }
  }
  Sample s = make_sample(v, true, 40, 128, kToneTranspose, 24000);
  s.loop = Loop::forward;
  s.loop_start = 0;
  s.loop_end = kLength;
  Instrument in = one_sample_instrument(std::move(s));
  // Slow attack, then a swell that loops for as long as the note lasts; the
  // release is the fade-out.
  in.volume_envelope = envelope({{30, 0}, {40, 64}, {60, 50}, {60, 62}, {2, 50}, {0, 50}}, -1, 2, 4);
  in.panning_envelope = envelope({{80, 32}, {160, 18}, {160, 46}, {2, 18}, {0, 18}}, -1, 1, 3);
  in.fadeout = 700;
  in.autovib.wave = 0;
  in.autovib.sweep = 60;
  in.autovib.depth = 3;
  in.autovib.rate = 4;
  return in;
}

Instrument lead() {
  // A pulse wave as a cosine series, bright at first; its steady half period
  // is played back and forth (a cosine series is symmetric about 0 and about
  // half a period, so the bidirectional loop gives the whole wave).
  constexpr int kHarmonics = 14;
  constexpr std::uint32_t kAttack = 16 * kPeriod, kHalf = kPeriod / 2;
  const tools::SineTable table(kPeriod);
  const auto pulse = tools::pulse_harmonics(kHarmonics + 6, 300);
  std::vector<std::int32_t> v(kAttack + kHalf + 1);
  Decay bright(600);
  for (std::uint32_t i = 0; i < v.size(); ++i) {
    const std::int64_t e = i < kAttack ? bright.step() : 0;
    std::int64_t sum = 0;
    for (int h = 1; h <= kHarmonics + 6; ++h) {
      std::int64_t a = pulse[h];
      if (h > 6) a = a * (kOneQ30 + 2 * e) >> 30;
      if (h > kHarmonics) a = a * e >> 30;
      sum += (static_cast<std::int64_t>(table.at(std::uint64_t{i} * h + kPeriod / 4)) >> 14) * a / 65536;
    }
    v[i] = static_cast<std::int32_t>(sum);
  }
  Sample s = make_sample(v, false, 58, 128, kToneTranspose, 30000);
  s.transpose = kToneTranspose - 12;  // the back-and-forth loop plays about 5 cents sharp
  s.loop = Loop::bidirectional;
  s.loop_start = kAttack;
  s.loop_end = kAttack + kHalf;
  Instrument in = one_sample_instrument(std::move(s));
  in.volume_envelope = envelope({{2, 44}, {16, 64}, {40, 52}, {0, 40}}, 2, -1, -1);
  // From a little left to the middle while the key is held, drifting right
  // as the note is released.
  in.panning_envelope = envelope({{12, 26}, {40, 32}, {0, 42}}, 1, -1, -1);
  in.fadeout = 1500;
  in.autovib.wave = 0;
  in.autovib.sweep = 30;
  in.autovib.depth = 8;
  in.autovib.rate = 9;
  return in;
}

Instrument pluck() {
  // Harmonics that die away faster the higher they are, settling on a soft
  // steady tone that loops; the volume envelope lets that die too.
  constexpr int kHarmonics = 22;
  constexpr std::uint32_t kDecay = 200 * kPeriod, kWindow = 50 * kPeriod, kLoop = 4 * kPeriod;
  const tools::SineTable table(kPeriod);
  std::vector<std::int32_t> v(kDecay + kLoop + 1);
  std::int64_t amp[kHarmonics + 1], factor[kHarmonics + 1], floor_level[kHarmonics + 1];
  for (int h = 1; h <= kHarmonics; ++h) {
    amp[h] = kOneQ30;
    factor[h] = tools::half_life_factor_q30(static_cast<std::uint32_t>(20000 * 6 / (6 + h * h)) + 160);
    floor_level[h] = kOneQ30 / (8 * h * h);
  }
  for (std::uint32_t i = 0; i < v.size(); ++i) {
    // Over the last part of the decay the moving part is faded out, so the
    // loop is exactly the floor.
    const std::int64_t w = i >= kDecay ? 0 : (i < kDecay - kWindow ? kOneQ30 : kOneQ30 * (kDecay - i) / kWindow);
    std::int64_t sum = 0;
    for (int h = 1; h <= kHarmonics; ++h) {
      const std::int64_t a = floor_level[h] + (mul_q30(amp[h] - floor_level[h], w));
      amp[h] = mul_q30(amp[h], factor[h]);
      sum += (static_cast<std::int64_t>(table.at(std::uint64_t{i} * h)) >> 14) * (a / h) >> 30;
    }
    v[i] = static_cast<std::int32_t>(sum);
  }
  Sample s = make_sample(v, true, 44, 84, kToneTranspose, 28000);
  s.loop = Loop::forward;
  s.loop_start = kDecay;
  s.loop_end = kDecay + kLoop;
  Instrument in = one_sample_instrument(std::move(s));
  in.volume_envelope = envelope({{50, 64}, {120, 30}, {0, 0}}, -1, -1, -1);
  in.fadeout = 2500;
  return in;
}

Instrument stab() {
  // A minor seventh chord of saws through a closing filter: one strike.
  static constexpr int kChord[] = {0, 3, 7, 10, 12};
  const std::uint32_t n = ms(900, kRate2);
  std::vector<std::int32_t> v(n, 0);
  tools::Rng rng{0x57ABu};
  for (int semis : kChord) {
    const std::uint64_t f = tools::millihz_shift(std::uint64_t{kToneRate} * 1000 / kPeriod, semis * 100);
    const int harmonics = static_cast<int>(7500000 / f);
    const std::uint32_t step = tools::phase_step_millihz(f, kRate2);
    std::vector<std::uint32_t> start(static_cast<std::size_t>(harmonics) + 1);
    for (int h = 1; h <= harmonics; ++h) start[h] = rng.next();
    Decay cutoff(ms(110, kRate2)), level(ms(240, kRate2));
    for (std::uint32_t i = 0; i < n; ++i) {
      const std::int64_t c = 3 * 256 + ((18 * 256 * cutoff.step()) >> 30);
      const std::int64_t a = level.step();
      std::int64_t sum = 0;
      for (int h = 1; h <= harmonics; ++h) {
        const std::uint32_t phase = start[h] + static_cast<std::uint32_t>(std::uint64_t{step} * h * i);
        sum += (static_cast<std::int64_t>(tools::sine_q30(phase)) >> 14) * lowpass_gain(c, h) / h >> 30;
      }
      const std::int64_t attack = i < 120 ? kOneQ30 * i / 120 : kOneQ30;
      v[i] += static_cast<std::int32_t>(mul_q30(mul_q30(sum, a), attack));
    }
  }
  fade_tail(v, ms(40, kRate2));
  return one_sample_instrument(make_sample(v, true, 50, 128, kTranspose2, 27000));
}

Instrument riser() {
  // Band-passed noise in a long loop whose end is cross-faded into its start.
  constexpr std::uint32_t kLength = 16384, kCross = 1024;
  std::vector<std::int32_t> raw(kLength + kCross);
  tools::Rng rng{0x215Eu};
  tools::StateVariableFilter bp;
  bp.set_cutoff(2600000, kRate2);
  bp.set_q_milli(900);
  for (std::int32_t& x : raw) {
    bp.process(rng.noise16());
    x = bp.bandpass();
  }
  std::vector<std::int32_t> v(kLength + 1);
  for (std::uint32_t i = 0; i < kLength; ++i) {
    if (i < kCross)
      v[i] = static_cast<std::int32_t>((std::int64_t{raw[i]} * i + std::int64_t{raw[kLength + i]} * (kCross - i)) /
                                       kCross);
    else
      v[i] = raw[i];
  }
  v[kLength] = v[0];
  Sample s = make_sample(v, false, 40, 128, kTranspose2, 30000);
  s.loop = Loop::forward;
  s.loop_start = 0;
  s.loop_end = kLength;
  Instrument in = one_sample_instrument(std::move(s));
  in.fadeout = 2400;
  return in;
}

}  // namespace

std::vector<Instrument> make_instruments() {
  std::vector<Instrument> out;
  out.push_back(kick());
  out.push_back(snare());
  out.push_back(clap());
  out.push_back(closed_hat());
  out.push_back(open_hat());
  out.push_back(bass());
  out.push_back(pad());
  out.push_back(lead());
  out.push_back(pluck());
  out.push_back(stab());
  out.push_back(riser());
  out.push_back(tom());
  return out;
}

}  // namespace datagen
