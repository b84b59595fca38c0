/*
 * Builds the longer list in a copy and assigns it back only once every point has fitted, so
 * running out of room halfway leaves the caller's envelope untouched.
 */
#include "tools/tracker/envelope_segments.h"

namespace tracker {

bool split_long_segments(XmEnvelope& e) {
  const std::size_t given = e.count < e.points.size() ? e.count : e.points.size();
  bool long_gap = false;
  // Falling ticks would become a huge gap in the unsigned cast, so the order is tested first.
  for (std::size_t k = 1; k < given; ++k)
    long_gap = long_gap || (e.points[k].tick > e.points[k - 1].tick &&
                            static_cast<std::uint32_t>(e.points[k].tick - e.points[k - 1].tick) > kLongestEnvelopeSegment);
  if (!long_gap) return true;
  if (e.count > e.points.size()) return false;
  XmEnvelope out = e;
  out.count = 0;
  const std::size_t count = given;
  // Point numbers past the points given stay as they are (they name none).
  std::uint8_t sustain = e.sustain, loop_start = e.loop_start, loop_end = e.loop_end;
  auto renumber = [&](std::size_t k, std::uint8_t given, std::uint8_t& number) {
    if (given == k) number = out.count;
  };
  for (std::size_t k = 0; k < count; ++k) {
    if (k > 0) {
      const XmEnvelopePoint a = e.points[k - 1], b = e.points[k];
      // The 32-bit t passes 65535 without wrapping: a gap from 0 to 65535 gets points at 32767 and
      // 65534.
      for (std::uint32_t t = a.tick + kLongestEnvelopeSegment; b.tick > a.tick && t < b.tick;
           t += kLongestEnvelopeSegment) {
        if (out.count == out.points.size()) return false;
        // Rounds toward a's value: from 64 at tick 0 to 0 at tick 40000, tick 32767 gets 64 - 52 =
        // 12.
        const int value = a.value + (b.value - a.value) * static_cast<int>(t - a.tick) / (b.tick - a.tick);
        out.points[out.count++] = {static_cast<std::uint16_t>(t), static_cast<std::uint16_t>(value)};
      }
    }
    if (out.count == out.points.size()) return false;
    // Must precede the store, while out.count is still this point's new index; comparing with e's
    // numbers keeps a moved number from matching again.
    renumber(k, e.sustain, sustain), renumber(k, e.loop_start, loop_start), renumber(k, e.loop_end, loop_end);
    out.points[out.count++] = e.points[k];
  }
  out.sustain = sustain;
  out.loop_start = loop_start;
  out.loop_end = loop_end;
  e = out;
  return true;
}

}  // namespace tracker
