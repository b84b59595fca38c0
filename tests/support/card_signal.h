#pragma once
// A stand-in for the card's output: interleaved 16-bit stereo of a low and
// a middle tone with noise, loud enough to clip now and then, the right
// channel a scaled and shifted copy of the left. The resampler's tests and
// its benchmark feed it.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace test_support {

std::vector<std::int16_t> card_signal(std::size_t frames, double rate);

}  // namespace test_support
