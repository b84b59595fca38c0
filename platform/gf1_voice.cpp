// A GF1 voice's address and volume generators.
#include "platform/gf1_voice.h"

#include <bit>

#include <algorithm>

#include "platform/gf1_mixer.h"

namespace platform {

using gf1::RampControl;
using gf1::VoiceControl;
using gf1_mixer::kGainBits;
using gf1_mixer::kMixShift;

namespace {

// Constant-power pan: left cos(theta), right sin(theta), theta = position / 15
// x 90 degrees, as 15-bit fractions (32768 = 1).
constexpr std::int64_t kPanLeft[16] = {32768, 32588, 32052, 31164, 29935, 28378, 26510, 24351,
                                       21926, 19261, 16384, 13328, 10126, 6813,  3425,  0};
constexpr std::int64_t kPanRight[16] = {0,     3425,  6813,  10126, 13328, 16384, 19261, 21926,
                                        24351, 26510, 28378, 29935, 31164, 32052, 32588, 32768};

}  // namespace

// --- Address generator -------------------------------------------------------

std::uint64_t Gf1Voice::steps_to_boundary() const {
  std::uint32_t inc = frequency >> 1;
  if (control & VoiceControl::decreasing) {
    if (position <= start) return 1;
    if (inc == 0) return kForever;
    return (position - start + inc - 1) / inc;
  }
  if (position >= end) return 1;
  if (inc == 0) return kForever;
  return (end - position + inc - 1) / inc;
}

void Gf1Voice::boundary(std::int64_t reached) {
  const std::int64_t low = start;
  const std::int64_t high = end;
  const std::int64_t length = high - low;
  const bool decreasing = control & VoiceControl::decreasing;
  if (!(control & VoiceControl::loop)) {
    position = static_cast<std::uint32_t>(decreasing ? low : high);
    control |= VoiceControl::stopped;
    return;
  }
  std::int64_t over = decreasing ? low - reached : reached - high;
  if (length <= 0) {
    // An empty loop holds the position at its turning point.
    position = static_cast<std::uint32_t>(decreasing ? high : low);
    if (control & VoiceControl::bidirectional) control ^= VoiceControl::decreasing;
    return;
  }
  if (control & VoiceControl::bidirectional) {
    over %= 2 * length;
    if (over <= length) {
      // Turn round at the end it reached.
      position = static_cast<std::uint32_t>(decreasing ? low + over : high - over);
      control ^= VoiceControl::decreasing;
    } else {
      // Went past the whole loop and turned twice.
      position = static_cast<std::uint32_t>(decreasing ? high - (over - length) : low + (over - length));
    }
    return;
  }
  over %= length;
  position = static_cast<std::uint32_t>(decreasing ? high - over : low + over);
}

// --- Volume generator --------------------------------------------------------

void Gf1Voice::start_ramp() {
  ramp_counter = 0;
  if (ramp_control & RampControl::loop) return;
  std::uint16_t low = static_cast<std::uint16_t>(ramp_start << 4);
  std::uint16_t high = static_cast<std::uint16_t>(ramp_end << 4);
  // A ramp started at or beyond its bound stops there at once.
  if (ramp_control & RampControl::decreasing) {
    if (volume <= low) {
      volume = low;
      ramp_control |= RampControl::stopped;
    }
  } else if (volume >= high) {
    volume = high;
    ramp_control |= RampControl::stopped;
  }
  update_gain();
}

void Gf1Voice::ramp_update() {
  std::int32_t step = ramp_rate & 0x3F;
  std::int32_t low = ramp_start << 4;
  std::int32_t high = ramp_end << 4;
  std::int32_t next = volume;
  bool loop = ramp_control & RampControl::loop;
  bool bidirectional = ramp_control & RampControl::bidirectional;
  if (ramp_control & RampControl::decreasing) {
    next -= step;
    if (next <= low) {
      if (!loop) {
        next = low;
        ramp_control |= RampControl::stopped;
      } else if (bidirectional) {
        next = low;
        ramp_control &= static_cast<std::uint8_t>(~RampControl::decreasing);
      } else {
        next = high;
      }
    }
  } else {
    next += step;
    if (next >= high) {
      if (!loop) {
        next = high;
        ramp_control |= RampControl::stopped;
      } else if (bidirectional) {
        next = high;
        ramp_control |= RampControl::decreasing;
      } else {
        next = low;
      }
    }
  }
  volume = static_cast<std::uint16_t>(std::clamp(next, 0, 0xFFF));
  update_gain();
}

void Gf1Voice::update_gain() {
  // Logarithmic volume: (256 + mantissa) x 2^exponent / 2^24, 0 = silence.
  std::int64_t amp = volume == 0 ? 0 : static_cast<std::int64_t>(256 + (volume & 0xFF)) << (volume >> 8);
  auto side = [](std::int64_t gain, std::int16_t& mantissa, std::uint8_t& shift) {
    // gain = mantissa << k with the mantissa below 2^15, so that point x
    // mantissa fits 32 bits; the mix takes (point x gain) >> kMixShift.
    const int width = std::bit_width(static_cast<std::uint64_t>(gain));
    const unsigned k = width > static_cast<int>(kGainBits) ? static_cast<unsigned>(width) - kGainBits : 0;
    mantissa = static_cast<std::int16_t>(gain >> k);
    shift = static_cast<std::uint8_t>(kMixShift - k);
  };
  side((amp * kPanLeft[pan]) >> 15, gain_left, shift_left);
  side((amp * kPanRight[pan]) >> 15, gain_right, shift_right);
}

std::uint64_t Gf1Voice::samples_to_event() const {
  std::uint64_t best = kForever;
  if (!(control & (VoiceControl::stopped | VoiceControl::stop)) && !(control & VoiceControl::loop))
    best = steps_to_boundary();
  if (!(ramp_control & (RampControl::stopped | RampControl::stop)) && !(ramp_control & RampControl::loop)) {
    std::uint32_t period = kRampPeriods[ramp_rate >> 6];
    std::uint64_t first = ramp_counter >= period ? 1 : period - ramp_counter;
    std::int64_t step = ramp_rate & 0x3F;
    std::int64_t distance = (ramp_control & RampControl::decreasing)
                                ? static_cast<std::int64_t>(volume) - (ramp_start << 4)
                                : static_cast<std::int64_t>(ramp_end << 4) - volume;
    std::uint64_t updates;
    if (distance <= 0)
      updates = 1;
    else if (step == 0)
      updates = kForever;
    else
      updates = static_cast<std::uint64_t>((distance + step - 1) / step);
    if (updates != kForever) best = std::min(best, first + (updates - 1) * period);
  }
  return best;
}

}  // namespace platform
