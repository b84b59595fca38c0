#pragma once
// Fixed-point filters for the instrument synthesis: a one-pole low-pass and
// a state-variable filter (low, band and high outputs) whose cutoff may move
// from sample to sample.
#include <cstdint>

namespace tools {

struct OnePoleLowpass {
  std::int64_t coefficient_q30 = 0;  // share of the input taken per sample
  std::int64_t state = 0;
  void set_cutoff(std::uint64_t millihertz, std::uint32_t rate);
  std::int32_t process(std::int32_t x);
};

struct StateVariableFilter {
  std::int64_t f_q30 = 0;         // 2 sin(pi fc / rate)
  std::int64_t damping_q30 = 0;   // 1 / Q
  std::int64_t low = 0, band = 0, high = 0;
  // Cutoff below about rate / 6 keeps the filter stable.
  void set_cutoff(std::uint64_t millihertz, std::uint32_t rate);
  // Resonance as Q times 1000 (707 = no peak).
  void set_q_milli(std::uint32_t q_milli);
  void process(std::int32_t x);
  std::int32_t lowpass() const { return static_cast<std::int32_t>(low); }
  std::int32_t bandpass() const { return static_cast<std::int32_t>(band); }
  std::int32_t highpass() const { return static_cast<std::int32_t>(high); }
};

}  // namespace tools
