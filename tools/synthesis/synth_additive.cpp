/*
 * Prepares integer tables for summing harmonics: one turn of sine, and amplitude lists indexed
 * directly by harmonic number.
 */
#include "tools/synthesis/synth_additive.h"

#include "tools/synthesis/synth_fixed.h"

namespace tools {

SineTable::SineTable(std::uint32_t size) : q30_(size) {
  // The phase is worked out in 64 bits because i << 32 needs them. With four entries, entry 1 gets
  // a quarter turn.
  for (std::uint32_t i = 0; i < size; ++i)
    q30_[i] = sine_q30(static_cast<std::uint32_t>((std::uint64_t{i} << 32) / size));
}

std::vector<std::int32_t> saw_harmonics(int count) {
  std::vector<std::int32_t> a(static_cast<std::size_t>(count) + 1, 0);
  for (int h = 1; h <= count; ++h) a[h] = 65536 / h;
  return a;
}

std::vector<std::int32_t> square_harmonics(int count) {
  std::vector<std::int32_t> a(static_cast<std::size_t>(count) + 1, 0);
  // Even harmonics keep the zero they were created with; harmonic 3 gets 21845.
  for (int h = 1; h <= count; h += 2) a[h] = 65536 / h;
  return a;
}

std::vector<std::int32_t> pulse_harmonics(int count, int duty_milli) {
  std::vector<std::int32_t> a(static_cast<std::size_t>(count) + 1, 0);
  // a_h = sin(pi h d) / h, d the duty as a fraction of the period.
  for (int h = 1; h <= count; ++h) {
    // Shifting by 31 rather than 32 turns h * d into half turns, and the cast discards whole
    // turns. At duty 500, harmonic 1 lands on a quarter turn and harmonic 2 on a half turn, where
    // the sine is zero.
    const std::uint32_t phase = static_cast<std::uint32_t>((std::uint64_t{static_cast<std::uint32_t>(h)} *
                                                            static_cast<std::uint32_t>(duty_milli) << 31) / 1000);
    a[h] = static_cast<std::int32_t>((static_cast<std::int64_t>(sine_q30(phase)) * 65536 / h) >> 30);
  }
  return a;
}

}  // namespace tools
