// The bounded queue of frames that the window and the page keep for the
// sound being heard: its bound, the newest frame by a time, and the next
// change of picture.
#include <gtest/gtest.h>

#include <vector>

#include "host/frame_queue.h"

namespace host_test {
namespace {

// A mode 13h frame at `time` whose pixels are all `colour`.
struct TestScreen {
  std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(host::FrameCopy::kPixelBytes);
  std::vector<std::uint8_t> dac = std::vector<std::uint8_t>(768);
  platform::Frame frame(platform::Counts time, std::uint8_t colour) {
    std::fill(pixels.begin(), pixels.end(), colour);
    return platform::Frame{time, time, 0x13, pixels.data(), nullptr, dac.data(), 0, 0};
  }
};

TEST(FrameQueue, KeepsTheNewestFramesUpToItsBoundAndGivesTheNewestByATime) {
  TestScreen screen;
  host::FrameQueue queue(3);
  for (platform::Counts t = 10; t <= 50; t += 10) queue.push(screen.frame(t, static_cast<std::uint8_t>(t)));
  EXPECT_EQ(queue.size(), 3u);  // 30, 40, 50
  EXPECT_EQ(queue.newest_by(29), nullptr);
  const host::FrameQueue::Entry* at45 = queue.newest_by(45);
  ASSERT_NE(at45, nullptr);
  EXPECT_EQ(at45->frame.time, 40u);
  EXPECT_EQ(at45->frame.pixels[0], 40);
  EXPECT_EQ(at45->serial, 4u);
  EXPECT_EQ(queue.size(), 2u);  // the older one dropped
  queue.clear();
  EXPECT_TRUE(queue.empty());
  EXPECT_EQ(queue.push(screen.frame(60, 1)).serial, 6u);  // serials go on after a clear
}

TEST(FrameQueue, TheNextChangeIsTheFirstFrameThatLooksOtherThanTheOneBefore) {
  TestScreen screen;
  host::FrameQueue queue;
  EXPECT_EQ(queue.next_change(), -1);
  queue.push(screen.frame(10, 1));
  queue.push(screen.frame(20, 1));
  EXPECT_EQ(queue.next_change(), -1);  // the same picture still
  queue.push(screen.frame(30, 2));
  queue.push(screen.frame(40, 3));
  EXPECT_EQ(queue.next_change(), 30);
  queue.newest_by(30);
  EXPECT_EQ(queue.next_change(), 40);
  // A colour changed is a change too.
  platform::Frame faded = screen.frame(50, 3);
  screen.dac[3 * 3] = 63;
  queue.push(faded);
  queue.newest_by(40);
  EXPECT_EQ(queue.next_change(), 50);
}

}  // namespace
}  // namespace host_test
