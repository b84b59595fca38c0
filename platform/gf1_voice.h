#pragma once
// One GF1 voice: its registers, its address generator (the position moving
// through card memory, looping or stopping at its bounds) and its volume
// generator (the logarithmic volume, its ramps, and pan into the two sides'
// gains).
#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>

#include "platform/gf1_mixer.h"
#include "platform/gf1_registers.h"

namespace platform {

struct Gf1Voice {
  // No event of a generator comes.
  static constexpr std::uint64_t kForever = std::numeric_limits<std::uint64_t>::max();
  // How often a volume ramp moves, by ramp rate bits 7..6 (output samples).
  static constexpr std::uint32_t kRampPeriods[4] = {1, 8, 64, 512};

  // Positions, start and end are 20.9 fixed-point addresses (29 bits: 20 of
  // address, 9 of fraction); the volume is the 12 bits the volume generator uses.
  std::uint8_t control = gf1::VoiceControl::stopped | gf1::VoiceControl::stop;
  std::uint16_t frequency = 0;
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  std::uint32_t position = 0;
  std::uint8_t ramp_rate = 0;
  std::uint8_t ramp_start = 0;
  std::uint8_t ramp_end = 0;
  std::uint8_t ramp_control = gf1::RampControl::stopped | gf1::RampControl::stop;
  std::uint16_t volume = 0;        // 12 bits: exponent 11..8, mantissa 7..0
  std::uint16_t ramp_counter = 0;  // output samples since the last volume update
  std::uint8_t pan = 7;
  // Each side's gain as a 15-bit mantissa and a shift: point x gain >> shift
  // goes into the mix.
  std::int16_t gain_left = 0;
  std::int16_t gain_right = 0;
  std::uint8_t shift_left = 0;
  std::uint8_t shift_right = 0;

  bool addressing() const { return !(control & (gf1::VoiceControl::stopped | gf1::VoiceControl::stop)); }
  bool ramping() const { return !(ramp_control & (gf1::RampControl::stopped | gf1::RampControl::stop)); }

  // --- Address generator ---
  // Output samples until the position reaches the end (forwards) or the
  // start (backwards), counting the sample on which it gets there.
  std::uint64_t steps_to_boundary() const;
  // The same where that is at most `run` samples; else some number above
  // `run` (most runs end before the bound, and this spares them a division).
  std::uint64_t steps_to_boundary_within(std::uint32_t run) const {
    const bool down = control & gf1::VoiceControl::decreasing;
    const std::uint32_t distance = down ? (position <= start ? 0 : position - start) : (position >= end ? 0 : end - position);
    if (distance != 0 && static_cast<std::uint64_t>(run) * (frequency >> 1) < distance) return kForever;
    return steps_to_boundary();
  }
  // The position has moved to `reached`, at or past the bound in its
  // direction of travel: loop, turn round or stop there.
  void boundary(std::int64_t reached);
  // Moves the position `samples` output samples on at `inc` a sample, down
  // where `decreasing`; where that takes it to the bound (`steps`, the
  // samples to it), it loops, turns round or stops there.
  void move_on(std::uint32_t samples, std::uint32_t inc, bool decreasing, std::uint64_t steps) {
    const std::int64_t moved = static_cast<std::int64_t>(samples) * inc;
    const std::int64_t reached = static_cast<std::int64_t>(position) + (decreasing ? -moved : moved);
    if (samples == steps)
      boundary(reached);
    else
      position = static_cast<std::uint32_t>(reached);
  }

  // --- A loop played through ---
  // A voice looping between whole points plays the same points over and
  // over. Laid out straight, point m of the layout is the one it plays m
  // points past the loop start, its passes counted: start + m mod length,
  // or, for a bidirectional loop, a pass up and then one down (a period of
  // twice the length). A run through the loop's ends then moves up through
  // the layout in one piece.
  // True where the voice stands in such a loop: looping and moving, start
  // and end on whole points at least one point apart, the position between
  // them; a loop that is not bidirectional only while moving up.
  bool in_straight_loop() const;
  std::uint32_t loop_length() const { return (end - start) >> 9; }  // points
  std::uint32_t layout_period() const {
    return (control & gf1::VoiceControl::bidirectional) ? 2 * loop_length() : loop_length();
  }
  // The position in the layout (20.9 fixed point, at most the period).
  std::uint32_t layout_position() const;
  // Moves the position `samples` output samples on, through every bound it
  // meets: the same as runs to each bound with boundary() there.
  void play_through(std::uint32_t samples);

  // --- Volume generator ---
  // The ramp control register has been written with the ramp running.
  void start_ramp();
  // One step of the ramp, at the end of its period. (Inline below: a ramp at
  // rate period 1 takes a step every output sample.)
  void ramp_update();
  // The two sides' gains from the volume and the pan position.
  void update_gain();

  // Output samples until either generator stops (kForever: never).
  std::uint64_t samples_to_event() const;
};

namespace gf1_pan {
// Constant-power pan: left cos(theta), right sin(theta), theta = position / 15
// x 90 degrees, as 15-bit fractions (32768 = 1).
inline constexpr std::int64_t kLeft[16] = {32768, 32588, 32052, 31164, 29935, 28378, 26510, 24351,
                                       21926, 19261, 16384, 13328, 10126, 6813,  3425,  0};
inline constexpr std::int64_t kRight[16] = {0,     3425,  6813,  10126, 13328, 16384, 19261, 21926,
                                        24351, 26510, 28378, 29935, 31164, 32052, 32588, 32768};
}  // namespace gf1_pan

inline void Gf1Voice::ramp_update() {
  std::int32_t step = ramp_rate & 0x3F;
  std::int32_t low = ramp_start << 4;
  std::int32_t high = ramp_end << 4;
  std::int32_t next = volume;
  bool loop = ramp_control & gf1::RampControl::loop;
  bool bidirectional = ramp_control & gf1::RampControl::bidirectional;
  if (ramp_control & gf1::RampControl::decreasing) {
    next -= step;
    if (next <= low) {
      if (!loop) {
        next = low;
        ramp_control |= gf1::RampControl::stopped;
      } else if (bidirectional) {
        next = low;
        ramp_control &= static_cast<std::uint8_t>(~gf1::RampControl::decreasing);
      } else {
        next = high;
      }
    }
  } else {
    next += step;
    if (next >= high) {
      if (!loop) {
        next = high;
        ramp_control |= gf1::RampControl::stopped;
      } else if (bidirectional) {
        next = high;
        ramp_control |= gf1::RampControl::decreasing;
      } else {
        next = low;
      }
    }
  }
  volume = static_cast<std::uint16_t>(std::clamp(next, 0, 0xFFF));
  update_gain();
}

inline void Gf1Voice::update_gain() {
  // Logarithmic volume: (256 + mantissa) x 2^exponent / 2^24, 0 = silence.
  std::int64_t amp = volume == 0 ? 0 : static_cast<std::int64_t>(256 + (volume & 0xFF)) << (volume >> 8);
  auto side = [](std::int64_t gain, std::int16_t& mantissa, std::uint8_t& shift) {
    // gain = mantissa << k with the mantissa below 2^15, so that point x
    // mantissa fits 32 bits; the mix takes (point x gain) >> gf1_mixer::kMixShift.
    const int width = std::bit_width(static_cast<std::uint64_t>(gain));
    const unsigned k = width > static_cast<int>(gf1_mixer::kGainBits) ? static_cast<unsigned>(width) - gf1_mixer::kGainBits : 0;
    mantissa = static_cast<std::int16_t>(gain >> k);
    shift = static_cast<std::uint8_t>(gf1_mixer::kMixShift - k);
  };
  side((amp * gf1_pan::kLeft[pan]) >> 15, gain_left, shift_left);
  side((amp * gf1_pan::kRight[pan]) >> 15, gain_right, shift_right);
}

}  // namespace platform
