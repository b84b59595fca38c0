// A GF1 voice's address and volume generators.
#include "platform/gf1_voice.h"

#include <bit>

#include <algorithm>

#include "platform/gf1_mixer.h"

namespace platform {

using gf1::RampControl;
using gf1::VoiceControl;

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

// --- A loop played through -------------------------------------------------

bool Gf1Voice::in_straight_loop() const {
  if (!addressing() || !(control & VoiceControl::loop) || (frequency >> 1) == 0) return false;
  if (((start | end) & 0x1FF) != 0 || end <= start) return false;
  if (control & VoiceControl::bidirectional) return position >= start && position <= end;
  return !(control & VoiceControl::decreasing) && position >= start && position < end;
}

std::uint32_t Gf1Voice::layout_position() const {
  const std::uint32_t into = position - start;
  if (control & VoiceControl::decreasing) return (2 * loop_length() << 9) - into;  // the pass down
  return into;
}

void Gf1Voice::play_through(std::uint32_t samples) {
  const std::uint32_t inc = frequency >> 1;
  // Where the voice stands in its layout then. Inside the loop, that gives
  // the position and the direction; at one of its ends, the direction
  // depends on how the bounds were met, so those runs go bound by bound.
  const std::uint64_t period = static_cast<std::uint64_t>(layout_period()) << 9;
  const std::uint64_t length = static_cast<std::uint64_t>(loop_length()) << 9;
  const std::uint64_t at = (layout_position() + static_cast<std::uint64_t>(samples) * inc) % period;
  if (!(control & gf1::VoiceControl::bidirectional)) {
    position = start + static_cast<std::uint32_t>(at);
    return;
  }
  if (at != 0 && at != length) {
    if (at < length) {
      position = start + static_cast<std::uint32_t>(at);
      control &= static_cast<std::uint8_t>(~VoiceControl::decreasing);
    } else {
      position = end - static_cast<std::uint32_t>(at - length);
      control |= VoiceControl::decreasing;
    }
    return;
  }
  while (samples > 0) {
    const std::uint64_t steps = steps_to_boundary();
    const auto now = static_cast<std::uint32_t>(std::min<std::uint64_t>(steps, samples));
    move_on(now, inc, control & VoiceControl::decreasing, steps);
    samples -= now;
  }
}

// --- Volume generator --------------------------------------------------------

void Gf1Voice::start_ramp() {
  ramp_counter = 0;
  if (ramp_control & RampControl::loop) return;
  std::uint16_t low = static_cast<std::uint16_t>(ramp_start << 4);
  std::uint16_t high = static_cast<std::uint16_t>(ramp_end << 4);
  // A ramp started at or beyond its bound stops there at once. (The gains
  // follow from the volume and the pan, so they change only with the volume.)
  const bool down = ramp_control & RampControl::decreasing;
  if (down ? volume <= low : volume >= high) {
    ramp_control |= RampControl::stopped;
    const std::uint16_t bound = down ? low : high;
    if (volume != bound) {
      volume = bound;
      update_gain();
    }
  }
}

std::uint64_t Gf1Voice::samples_to_event() const {
  std::uint64_t best = kForever;
  if (!(control & (VoiceControl::stopped | VoiceControl::stop)) && !(control & VoiceControl::loop))
    best = steps_to_boundary();
  if (!(ramp_control & (RampControl::stopped | RampControl::stop)) && !(ramp_control & RampControl::loop)) {
    std::uint32_t period = kRampPeriods[ramp_rate >> 6];
    std::uint64_t first = ramp_counter >= period ? 1 : period - ramp_counter;
    // Both fit 12 bits: a 32-bit division.
    std::int32_t step = ramp_rate & 0x3F;
    std::int32_t distance = (ramp_control & RampControl::decreasing) ? static_cast<std::int32_t>(volume) - (ramp_start << 4)
                                                                     : (ramp_end << 4) - static_cast<std::int32_t>(volume);
    std::uint64_t updates;
    if (distance <= 0)
      updates = 1;
    else if (step == 0)
      updates = kForever;
    else
      updates = static_cast<std::uint32_t>((distance + step - 1) / step);
    if (updates != kForever) best = std::min(best, first + (updates - 1) * period);
  }
  return best;
}

}  // namespace platform
