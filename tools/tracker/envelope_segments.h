#pragma once
// The one rule for how long an envelope segment may be, for both
// directions: the module's walk divides by a segment's length as a signed
// 16-bit interpolation, so a segment lasts 1 to 32767 ticks. An XM point list
// (ticks from the trigger) with longer gaps is given points in between, on
// the line between the gap's ends, so that it plays the same and every
// segment keeps to the rule; import and export both call it, so that what
// export writes, import reads.
#include <cstdint>

#include "tools/tracker/xm_song.h"

namespace tracker {

constexpr std::uint32_t kLongestEnvelopeSegment = 32767;

// Splits the gaps longer than kLongestEnvelopeSegment of the first
// `e.count` points (sustain and loop numbers move with the points after
// them). False, with `e` unchanged, when the 12 points do not hold them.
bool split_long_segments(XmEnvelope& e);

}  // namespace tracker
