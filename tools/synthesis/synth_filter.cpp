/*
 * Recursive integer filters that advance their state by one sample per process call. The setters
 * change only coefficients, so a cutoff can move without disturbing the state.
 */
#include "tools/synthesis/synth_filter.h"

#include "tools/synthesis/synth_fixed.h"

namespace tools {

void OnePoleLowpass::set_cutoff(std::uint64_t millihertz, std::uint32_t rate) {
  // w / (1 + w) with w = 2 pi fc / rate: close to 1 - e^(-w), always below 1.
  constexpr std::int64_t kTwoPiQ30 = 6746518852;
  // The phase step is fc / rate scaled by 2^32, so this shift leaves w in Q30.
  const std::int64_t w = (static_cast<std::int64_t>(phase_step_millihz(millihertz, rate)) * kTwoPiQ30) >> 32;
  coefficient_q30 = (w << 30) / (kOneQ30 + w);
  // A coefficient of zero would freeze the state.
  if (coefficient_q30 < 1) coefficient_q30 = 1;
}

std::int32_t OnePoleLowpass::process(std::int32_t x) {
  state += ((static_cast<std::int64_t>(x) - state) * coefficient_q30) >> 30;
  return static_cast<std::int32_t>(state);
}

void StateVariableFilter::set_cutoff(std::uint64_t millihertz, std::uint32_t rate) {
  const std::uint32_t half = phase_step_millihz(millihertz, rate) / 2;
  f_q30 = 2 * static_cast<std::int64_t>(sine_q30(half));
  const std::int64_t limit = kOneQ30 + kOneQ30 / 4;
  if (f_q30 > limit) f_q30 = limit;
}

void StateVariableFilter::set_q_milli(std::uint32_t q_milli) {
  // The lower limit also avoids division by zero and holds the damping to 2.0 at most.
  if (q_milli < 500) q_milli = 500;
  damping_q30 = (kOneQ30 * 1000) / q_milli;
}

void StateVariableFilter::process(std::int32_t x) {
  // The order matters: low takes the previous band, high takes the new low, and band takes the new
  // high.
  low += (f_q30 * band) >> 30;
  high = static_cast<std::int64_t>(x) - low - ((damping_q30 * band) >> 30);
  band += (f_q30 * high) >> 30;
}

}  // namespace tools
