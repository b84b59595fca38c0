#include "tools/synthesis/synth_fixed.h"

namespace tools {
namespace {

// pi / 2 and ln 2 in Q30.
constexpr std::int64_t kHalfPiQ30 = 1686629713;
constexpr std::int64_t kLn2Q30 = 744261118;

// sin(x) for x in Q30, 0 <= x <= pi/2, by its Taylor series up to x^15.
std::int64_t sine_first_quadrant(std::int64_t x) {
  const std::int64_t x2 = mul_q30(x, x);
  std::int64_t term = x;
  std::int64_t sum = x;
  for (std::int64_t k = 1; k <= 7; ++k) {
    term = -mul_q30(term, x2) / ((2 * k) * (2 * k + 1));
    sum += term;
  }
  return sum;
}

// e^y for y in Q30, |y| <= 1, by its Taylor series.
std::int64_t exp_q30(std::int64_t y) {
  std::int64_t term = kOneQ30;
  std::int64_t sum = kOneQ30;
  for (std::int64_t k = 1; k <= 16; ++k) {
    term = mul_q30(term, y) / k;
    sum += term;
  }
  return sum;
}

}  // namespace

std::int32_t sine_q30(std::uint32_t phase) {
  const std::uint32_t quadrant = phase >> 30;
  std::uint32_t within = phase & (kQuarterTurn - 1);
  if (quadrant & 1) within = kQuarterTurn - within;  // mirror in quadrants 1 and 3
  const std::int64_t x = (static_cast<std::int64_t>(within) * kHalfPiQ30) >> 30;
  std::int64_t s = sine_first_quadrant(x);
  if (s > kOneQ30) s = kOneQ30;
  return static_cast<std::int32_t>(quadrant & 2 ? -s : s);
}

std::int32_t sine_scaled(std::uint32_t phase, std::int32_t amplitude) {
  const std::int64_t p = static_cast<std::int64_t>(sine_q30(phase)) * amplitude;
  return static_cast<std::int32_t>((p + (std::int64_t{1} << 29)) >> 30);
}

std::uint32_t phase_step_millihz(std::uint64_t millihertz, std::uint32_t rate) {
  // 2^32 * f / rate, with f = millihertz / 1000.
  return static_cast<std::uint32_t>((millihertz << 32) / (std::uint64_t{rate} * 1000));
}

std::int64_t cents_ratio_q30(std::int32_t cents) {
  std::int32_t octaves = 0;
  while (cents < 0) {
    cents += 1200;
    --octaves;
  }
  while (cents >= 1200) {
    cents -= 1200;
    ++octaves;
  }
  // 2^(cents/1200) = e^(ln2 * cents / 1200), with cents now 0 .. 1199.
  std::int64_t r = exp_q30(kLn2Q30 * cents / 1200);
  return octaves >= 0 ? r << octaves : r >> -octaves;
}

std::uint64_t millihz_shift(std::uint64_t millihertz, std::int32_t cents) {
  return static_cast<std::uint64_t>((static_cast<std::int64_t>(millihertz) * cents_ratio_q30(cents) +
                                     (std::int64_t{1} << 29)) >> 30);
}

std::uint64_t midi_millihz(std::int32_t midi_note) { return millihz_shift(440000, (midi_note - 69) * 100); }

std::int64_t half_life_factor_q30(std::uint32_t half_life) {
  if (half_life == 0) return 0;
  return exp_q30(-kLn2Q30 / half_life);
}

}  // namespace tools
