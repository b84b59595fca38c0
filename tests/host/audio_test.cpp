// The card's stream at one fixed rate: passing through, resampling across
// voice-count changes, and the output volume.
#include <gtest/gtest.h>

#include <cmath>

#include "host/audio_out.h"
#include "host/playback_clock.h"

namespace host_test {
namespace {

std::vector<std::int16_t> tone(std::size_t frames, double rate, double hz, double amplitude) {
  std::vector<std::int16_t> v(2 * frames);
  for (std::size_t i = 0; i < frames; ++i) {
    auto s = static_cast<std::int16_t>(amplitude * std::sin(2 * M_PI * hz * static_cast<double>(i) / rate));
    v[2 * i] = s;
    v[2 * i + 1] = static_cast<std::int16_t>(-s);
  }
  return v;
}

// Sign changes of the left channel: twice the tone's frequency per second.
int crossings(const std::vector<std::int16_t>& v) {
  int n = 0;
  for (std::size_t i = 2; i < v.size(); i += 2) n += (v[i - 2] < 0) != (v[i] < 0);
  return n;
}

TEST(AudioResampler, FourteenVoicesPassThroughUnchanged) {
  host::AudioResampler r(44100, 100);
  auto in = tone(10000, 44100, 440, 20000);
  std::vector<std::int16_t> out;
  r.feed(in.data(), 4000, 14, out);
  r.feed(in.data() + 8000, 6000, 14, out);
  r.flush(out);
  EXPECT_EQ(out, in);
}

TEST(AudioResampler, OtherVoiceCountsKeepLengthAndPitchAcrossChanges) {
  host::AudioResampler r(44100, 100);
  std::vector<std::int16_t> out;
  const double rate32 = 617400.0 / 32;  // 19293.75 Hz
  auto a = tone(static_cast<std::size_t>(rate32), rate32, 441, 16000);  // one second
  for (std::size_t at = 0; at < a.size() / 2; at += 1000)
    r.feed(a.data() + 2 * at, std::min<std::size_t>(1000, a.size() / 2 - at), 32, out);
  auto b = tone(44100, 44100, 441, 16000);  // one second at 14 voices
  r.feed(b.data(), 44100, 14, out);  // the change of rate gives out what the resampler held
  std::size_t first = out.size() / 2 - 44100;
  r.flush(out);
  EXPECT_NEAR(static_cast<double>(first), 44100, 64);
  EXPECT_NEAR(static_cast<double>(out.size() / 2), 88200, 64);
  std::vector<std::int16_t> resampled(out.begin() + 4000, out.begin() + 2 * 44100 - 4000);
  EXPECT_NEAR(crossings(resampled), 2 * 441 * (44100 - 4000) / 44100.0, 4);
}

TEST(AudioResampler, VolumeScalesAndSaturates) {
  const std::int16_t in[] = {1000, -1000, 30000, -30000};
  struct Case {
    int percent;
    std::vector<std::int16_t> expected;
  } cases[] = {{50, {500, -500, 15000, -15000}}, {0, {0, 0, 0, 0}}, {400, {4000, -4000, 32767, -32768}}};
  for (const auto& c : cases) {
    host::AudioResampler r(44100, c.percent);
    std::vector<std::int16_t> out;
    r.feed(in, 2, 14, out);
    EXPECT_EQ(out, c.expected) << c.percent;
  }
}

// A 48 kHz device taking blocks of 1024 frames every 21.3 ms, a 60 Hz display
// picking the newest 70.086 Hz frame by the clock at each refresh: each
// refresh shows a new frame, and the frames left out are spread evenly (one in
// every 6 or 7), not repeats followed by jumps.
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
