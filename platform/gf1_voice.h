#pragma once
// One GF1 voice: its registers, its address generator (the position moving
// through card memory, looping or stopping at its bounds) and its volume
// generator (the logarithmic volume, its ramps, and pan into the two sides'
// gains).
#include <cstdint>
#include <limits>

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
  // The position has moved to `reached`, at or past the bound in its
  // direction of travel: loop, turn round or stop there.
  void boundary(std::int64_t reached);

  // --- Volume generator ---
  // The ramp control register has been written with the ramp running.
  void start_ramp();
  // One step of the ramp, at the end of its period.
  void ramp_update();
  // The two sides' gains from the volume and the pan position.
  void update_gain();

  // Output samples until either generator stops (kForever: never).
  std::uint64_t samples_to_event() const;
};

}  // namespace platform
