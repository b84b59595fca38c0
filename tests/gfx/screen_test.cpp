// The mode set, the picture blit and the clear on the mode 13h frame buffer.
#include "gfx/screen.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/memory.h"
#include "tests/gfx/gfx_fixture.h"

namespace gfx_test {
namespace {

std::vector<std::uint8_t> make_picture(std::uint16_t width, std::uint16_t height, std::uint8_t first) {
  std::vector<std::uint8_t> p(4 + static_cast<std::size_t>(width) * height);
  gfx::picture_set_size(p.data(), width, height);
  for (std::size_t i = 4; i < p.size(); ++i) p[i] = static_cast<std::uint8_t>(first + i * 13);
  return p;
}

class ScreenTest : public GfxTest {
 protected:
  ScreenTest() {
    gfx::screen_set_mode(0x13);
    // Everything from the frame buffer to the end of the VGA's window, so
    // that writes past the 64000 bytes would show.
    std::fill(window(), window() + 0x10000, kBackground);
  }
  static std::uint8_t* window() { return platform::physical(0xA0000); }
  static constexpr std::uint8_t kBackground = 0x5A;
};

TEST_F(ScreenTest, ModeSetGoesThroughTheBios) {
  EXPECT_EQ(gfx::screen_base(), machine.vga().frame_buffer());
  gfx::screen_set_mode(3);
  EXPECT_EQ(machine.vga().mode(), 3);
  gfx::screen_set_mode(0x13);
  EXPECT_EQ(machine.vga().mode(), 0x13);
  EXPECT_EQ(gfx::screen_base()[123], 0);  // cleared by the mode set
}

TEST_F(ScreenTest, FullPictureFillsTheScreenInPixelOrder) {
  std::vector<std::uint8_t> p = make_picture(320, 200, 1);
  gfx::screen_blit(0, 0, p.data());
  EXPECT_TRUE(std::equal(p.begin() + 4, p.end(), window()));
  for (int i = 64000; i < 0x10000; ++i) ASSERT_EQ(window()[i], kBackground) << i;
}

// Only the picture's rectangle changes; what lies right of it and below it
// keeps its pixels.
TEST_F(ScreenTest, BlitTouchesOnlyThePicturesRectangle) {
  struct Case {
    std::int32_t x, y;
    std::uint16_t width, height;
  };
  for (const Case& c : {Case{0, 0, 200, 120}, Case{17, 33, 64, 9}, Case{0, 0, 0, 200}, Case{0, 0, 320, 0},
                        Case{300, 190, 40, 20}, Case{-10, -5, 20, 10}, Case{0, 0, 320, 120},
                        Case{0, 150, 320, 100}, Case{0, -30, 320, 50}, Case{0, 200, 320, 10}}) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.width << "x" << c.height);
    std::fill(window(), window() + 0x10000, kBackground);
    std::vector<std::uint8_t> p = make_picture(c.width, c.height, 7);
    gfx::screen_blit(c.x, c.y, p.data());
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x) {
        const int px = x - c.x, py = y - c.y;
        const bool inside = px >= 0 && py >= 0 && px < c.width && py < c.height;
        const std::uint8_t expected = inside ? p[4 + py * c.width + px] : kBackground;
        ASSERT_EQ(window()[y * 320 + x], expected) << x << "," << y;
      }
    for (int i = 64000; i < 0x10000; ++i) ASSERT_EQ(window()[i], kBackground) << i;
  }
}

TEST_F(ScreenTest, ClearFillsTheFrameBufferAndLeavesThePalette) {
  const auto dac = machine.vga().dac();
  gfx::screen_clear(0);
  for (int i = 0; i < 64000; ++i) ASSERT_EQ(window()[i], 0) << i;
  EXPECT_EQ(window()[64000], kBackground);
  EXPECT_EQ(machine.vga().dac(), dac);
  gfx::screen_clear(0xC3);
  for (int i = 0; i < 64000; ++i) ASSERT_EQ(window()[i], 0xC3) << i;
}

}  // namespace
}  // namespace gfx_test
