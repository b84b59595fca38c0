/*
 * Builds the signal frame by frame from two sines and fixed-seed noise, so equal arguments give
 * equal samples.
 */
#include "tests/support/card_signal.h"

#include <algorithm>
#include <cmath>

namespace test_support {

std::vector<std::int16_t> card_signal(std::size_t frames, double rate) {
  std::vector<std::int16_t> v(2 * frames);
  std::uint32_t noise = 7;
  for (std::size_t i = 0; i < frames; ++i) {
    // Wraps modulo 2^32; the shift below keeps the top 14 bits, signed: -8192..8191.
    noise = noise * 1664525u + 1013904223u;
    const double t = static_cast<double>(i) / rate;
    const double s = 22000 * std::sin(2 * M_PI * 110 * t) + 9000 * std::sin(2 * M_PI * 5100 * t) +
                     static_cast<double>(static_cast<std::int32_t>(noise) >> 18);
    v[2 * i] = static_cast<std::int16_t>(std::clamp(s, -32768.0, 32767.0));
    // Takes s before its clamp, so this channel keeps its shape where the left clips: s = 39000
    // gives -19400.
    v[2 * i + 1] = static_cast<std::int16_t>(std::clamp(-0.6 * s + 4000, -32768.0, 32767.0));
  }
  return v;
}

}  // namespace test_support
