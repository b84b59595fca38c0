// Emulated time as text: every precision rounds down, the seconds keep two
// digits, the minutes grow without bound, and no time overflows on the way.
#include <gtest/gtest.h>

#include "platform/clock_text.h"

namespace {

using platform::clock_text;
using platform::Counts;
using platform::kPitHz;

// The first count at or after 65.25 s.
constexpr Counts kQuarter = Counts{kPitHz} * 65 + (kPitHz + 3) / 4;

TEST(ClockText, RoundsDownAtEveryPrecision) {
  const struct {
    Counts t;
    unsigned decimals;
    const char* text;
  } cases[] = {
      {0, 0, "0:00"},
      {0, 2, "0:00.00"},
      {kPitHz - 1, 0, "0:00"},  // a count short of a second
      {kPitHz - 1, 3, "0:00.999"},
      {kQuarter, 1, "1:05.2"},
      {kQuarter, 2, "1:05.25"},
      {kQuarter, 3, "1:05.250"},
      {kQuarter - 1, 2, "1:05.24"},  // a count short of 65.25 s
      {kPitHz * 65 + kPitHz / 20, 2, "1:05.04"},  // just short of 65.05 s: the decimals' leading zero
      {Counts{kPitHz} * 600, 1, "10:00.0"},
      {Counts{kPitHz} * (60 * 250 + 9), 0, "250:09"},
  };
  for (const auto& c : cases) EXPECT_EQ(clock_text(c.t, c.decimals), c.text) << c.t << " with " << c.decimals;
}

TEST(ClockText, TheLongestTimeDoesNotOverflow) {
  // 2^64 - 1 counts: 257668766845 minutes, 8.803 s (times 1000 it would wrap).
  EXPECT_EQ(clock_text(platform::kNever, 3), "257668766845:08.803");
}

}  // namespace
