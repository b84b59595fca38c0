// The card's stream at one fixed rate: passing through, resampling across
// voice-count changes, and the output volume.
#include <gtest/gtest.h>

#include <cmath>

#include "libvrede/audio_resampler.h"

namespace vrede_test {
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
  vrede::AudioResampler r(44100, 100);
  auto in = tone(10000, 44100, 440, 20000);
  std::vector<std::int16_t> out;
  r.feed(in.data(), 4000, 14, out);
  r.feed(in.data() + 8000, 6000, 14, out);
  r.flush(out);
  EXPECT_EQ(out, in);
}

TEST(AudioResampler, OtherVoiceCountsKeepLengthAndPitchAcrossChanges) {
  vrede::AudioResampler r(44100, 100);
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
    std::uint64_t clipped;
  } cases[] = {{50, {500, -500, 15000, -15000}, 0},
               {0, {0, 0, 0, 0}, 0},
               {400, {4000, -4000, 32767, -32768}, 2},
               {100, {1000, -1000, 30000, -30000}, 0}};
  for (const auto& c : cases) {
    vrede::AudioResampler r(44100, c.percent);
    std::vector<std::int16_t> out;
    r.feed(in, 2, 14, out);
    EXPECT_EQ(out, c.expected) << c.percent;
    EXPECT_EQ(r.clipped(), c.clipped) << c.percent;
  }
}

// A 48 kHz device taking blocks of 1024 frames every 21.3 ms, a 60 Hz display
// picking the newest 70.086 Hz frame by the clock at each refresh: each
// refresh shows a new frame, and the frames left out are spread evenly (one in
// every 6 or 7), not repeats followed by jumps.

}  // namespace
}  // namespace vrede_test
