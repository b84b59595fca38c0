#pragma once
// Emulated time: one 64-bit count of PIT input-clock periods since power on.
#include <cstdint>
#include <limits>

namespace platform {

using Counts = std::uint64_t;

constexpr std::uint32_t kPitHz = 1193182;  // PIT input clock, counts per second
constexpr Counts kNever = std::numeric_limits<Counts>::max();

// Seconds of emulated time to counts (rounded down) and back.
constexpr Counts seconds_to_counts(double seconds) {
  return seconds <= 0 ? 0 : static_cast<Counts>(seconds * kPitHz);
}
constexpr double counts_to_seconds(Counts c) { return static_cast<double>(c) / kPitHz; }

}  // namespace platform
