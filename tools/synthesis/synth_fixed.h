#pragma once
// Integer arithmetic for sound and picture synthesis: a sine of a 32-bit
// phase, a fixed-seed noise generator and a few fixed-point helpers. Nothing
// here uses floating point, so every build produces the same bytes.
#include <cstdint>

namespace tools {

// One full turn of phase is 2^32.
constexpr std::uint32_t kQuarterTurn = 0x40000000u;
constexpr std::int64_t kOneQ30 = std::int64_t{1} << 30;

// sin(2 pi phase / 2^32) in Q30 (-2^30 .. 2^30), accurate to a few units of
// the last place.
std::int32_t sine_q30(std::uint32_t phase);
inline std::int32_t cosine_q30(std::uint32_t phase) { return sine_q30(phase + kQuarterTurn); }
// The same scaled to a signed amplitude: round(amplitude * sin).
std::int32_t sine_scaled(std::uint32_t phase, std::int32_t amplitude);

// Phase increment per sample for a frequency given in millihertz at a rate
// given in hertz.
std::uint32_t phase_step_millihz(std::uint64_t millihertz, std::uint32_t rate);

// 2^(cents / 1200) in Q30, for cents in -9600 .. 9600.
std::int64_t cents_ratio_q30(std::int32_t cents);
// A frequency in millihertz moved by a number of cents.
std::uint64_t millihz_shift(std::uint64_t millihertz, std::int32_t cents);
// Millihertz of an equal-tempered note (MIDI numbering, 69 = A 440 Hz).
std::uint64_t midi_millihz(std::int32_t midi_note);

// Per-sample multiplier in Q30 that halves a value every `half_life` samples.
std::int64_t half_life_factor_q30(std::uint32_t half_life);

// Multiplies two Q30 numbers.
inline std::int64_t mul_q30(std::int64_t a, std::int64_t b) { return (a * b) >> 30; }

// Marsaglia's xorshift32, seeded by the caller: the same sequence every run.
struct Rng {
  std::uint32_t state;
  std::uint32_t next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  }
  // Uniform in -2^15 .. 2^15 - 1.
  std::int32_t noise16() { return static_cast<std::int32_t>(next() >> 16) - 32768; }
  // Uniform in 0 .. n - 1 (n > 0).
  std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>((std::uint64_t{next()} * n) >> 32); }
};

inline std::int32_t clamp_i32(std::int64_t v, std::int32_t lo, std::int32_t hi) {
  return static_cast<std::int32_t>(v < lo ? lo : (v > hi ? hi : v));
}
inline std::int16_t saturate16(std::int64_t v) { return static_cast<std::int16_t>(clamp_i32(v, -32768, 32767)); }

}  // namespace tools
