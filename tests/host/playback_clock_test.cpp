// The playback clock: which emulated frames a display shows, and how much of
// the audio played has been heard.
#include <gtest/gtest.h>

#include "host/playback_clock.h"

namespace host_test {
namespace {

TEST(PlaybackClock, SixtyHertzRefreshesDropSeventyHertzFramesEvenly) {
  using namespace std::chrono;
  const int rate = 48000, block = 1024;
  host::PlaybackClock clock(rate, block);
  const steady_clock::time_point t0{};
  auto take_time = [&](int k) { return t0 + microseconds(static_cast<std::int64_t>(k) * block * 1000000 / rate); };
  auto frame_at = [&](std::uint64_t heard) { return heard * 70086 / (1000ull * rate); };

  int next_take = 0;
  std::vector<std::uint64_t> shown;
  for (int r = 0; r < 600; ++r) {
    auto refresh = t0 + microseconds(3000 + static_cast<std::int64_t>(r) * 1000000 / 60);
    while (take_time(next_take) <= refresh) {
      clock.took(static_cast<std::uint64_t>(next_take + 1) * block, take_time(next_take));
      ++next_take;
    }
    shown.push_back(frame_at(clock.heard(refresh)));
  }
  std::vector<int> skip_at;
  for (std::size_t i = 20; i < shown.size(); ++i) {
    std::uint64_t step = shown[i] - shown[i - 1];
    ASSERT_TRUE(step == 1 || step == 2) << "refresh " << i << " moves " << step << " frames";
    if (step == 2) skip_at.push_back(static_cast<int>(i));
  }
  ASSERT_GT(skip_at.size(), 80u);
  for (std::size_t i = 1; i < skip_at.size(); ++i) {
    int gap = skip_at[i] - skip_at[i - 1];
    EXPECT_TRUE(gap == 5 || gap == 6) << "frames left out " << gap << " refreshes apart";
  }
}

// The clock runs on between takes by real time, but never past the block
// being played, and never back when a take comes short after a gap.
TEST(PlaybackClock, RunsBetweenTakesWithinTheBlockPlayed) {
  using namespace std::chrono;
  host::PlaybackClock clock(48000, 1000);
  const steady_clock::time_point t0{};
  EXPECT_EQ(clock.heard(t0 + seconds(1)), 0u);
  clock.took(1000, t0);
  clock.took(2000, t0 + microseconds(20833));
  EXPECT_EQ(clock.heard(t0 + microseconds(20833)), 0u);
  EXPECT_EQ(clock.heard(t0 + microseconds(20833 + 10000)), 480u);
  EXPECT_EQ(clock.heard(t0 + seconds(5)), 1000u);  // the device starved: held at what it was given
  clock.took(2100, t0 + seconds(5));               // a short take after the gap
  EXPECT_EQ(clock.heard(t0 + seconds(5)), 1000u);
  EXPECT_EQ(clock.heard(t0 + seconds(5) + milliseconds(1)), 1048u);
  EXPECT_EQ(clock.heard(t0 + seconds(6)), 1100u);
}

}  // namespace
}  // namespace host_test
