// The closing: the scroller on row 0 of the text screen, its end on a key,
// and the closing lines.
#include "demo/closing.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "gfx/screen.h"
#include "platform/keyboard.h"
#include "platform/memory.h"
#include "tests/gfx/gfx_fixture.h"

namespace gfx_test {
namespace {

using platform::Vga;

const std::string kText = "VOLVO - f\x94r en (s\x84ker) framtid!   ";

// Row 0 as the scroller should show it when the row starts at `start`.
std::string row_from(std::size_t start) {
  std::string row;
  for (std::size_t c = 0; c < 80; ++c) row += kText[(start + c) % kText.size()];
  return row;
}

std::string row0_characters() {
  const std::uint8_t* cells = platform::physical(platform::kTextBufferAddress);
  std::string row;
  for (int c = 0; c < 80; ++c) row += static_cast<char>(cells[2 * c]);
  return row;
}

std::vector<std::uint8_t> text_screen() {
  const std::uint8_t* cells = platform::physical(platform::kTextBufferAddress);
  return std::vector<std::uint8_t>(cells, cells + 80 * 25 * 2);
}

class ClosingTest : public GfxTest {};

// Step k is written right after retrace k + 1 starts (the scroller starts
// before the first retrace); the rows seen after steps 0, 1, 34, 65535 and
// 65536 (the counter back at 0), then a key ends it.
TEST_F(ClosingTest, ScrollerMovesOneColumnPerRetraceWithASixteenBitCounter) {
  gfx::screen_set_mode(3);
  const std::vector<std::uint8_t> before = text_screen();
  std::map<std::uint32_t, std::string> rows;
  for (std::uint32_t step : {0u, 1u, 34u, 65535u, 65536u})
    machine.schedule(Vga::retrace_start(step + 1) + 1, [&rows, step] { rows[step] = row0_characters(); });
  machine.schedule(Vga::retrace_start(65537) + 2, [this] { machine.keyboard().press({}); });
  demo::run_scroller();

  EXPECT_EQ(rows[0], row_from(0));
  EXPECT_EQ(rows[1], row_from(1));
  EXPECT_EQ(rows[34], row_from(0));
  EXPECT_EQ(rows[65535], row_from(17));
  EXPECT_EQ(rows[65536], row_from(0));
  // The key came after step 65536; step 65537 was written at the next
  // retrace, and the test at the top of the next step ended the scroller.
  EXPECT_EQ(machine.now(), Vga::retrace_start(65538));
  EXPECT_EQ(row0_characters(), row_from(1));
  EXPECT_TRUE(machine.keyboard().key_waiting());

  // Only row 0's character bytes have changed.
  const std::vector<std::uint8_t> after = text_screen();
  for (std::size_t i = 0; i < after.size(); ++i)
    if (i >= 160 || i % 2 == 1) {
      ASSERT_EQ(after[i], before[i]) << i;
    }
}

TEST_F(ClosingTest, KeyAlreadyWaitingEndsTheScrollerAtOnce) {
  gfx::screen_set_mode(3);
  const std::vector<std::uint8_t> before = text_screen();
  machine.keyboard().press({});
  demo::run_scroller();
  EXPECT_EQ(machine.now(), 0u);
  EXPECT_EQ(text_screen(), before);
  EXPECT_TRUE(machine.keyboard().key_waiting());
}

// With a key waiting (one pressed during the last picture loops), the
// closing is two mode sets and the lines in the top two rows.
TEST_F(ClosingTest, ClosingPrintsTheLinesOnAClearedScreen) {
  gfx::screen_set_mode(0x13);
  machine.keyboard().press({});
  demo::closing();
  EXPECT_EQ(machine.vga().mode(), 3);
  EXPECT_EQ(machine.console().output(), "starring: vorlig snarvika pelkrot domvel\ngriits till alla tulmorekar!\n");
  const std::vector<std::uint8_t> screen = text_screen();
  auto row = [&](int r, std::size_t n) {
    std::string s;
    for (std::size_t c = 0; c < n; ++c) s += static_cast<char>(screen[r * 160 + 2 * c]);
    return s;
  };
  EXPECT_EQ(row(0, 40), "starring: vorlig snarvika pelkrot domvel");
  EXPECT_EQ(row(1, 28), "griits till alla tulmorekar!");
  EXPECT_EQ(row(2, 80), std::string(80, ' '));
}

// Without a key the scroller runs until one comes, then the screen is
// cleared before the lines.
TEST_F(ClosingTest, ClosingRunsTheScrollerUntilAKey) {
  machine.schedule(Vga::retrace_start(10) + 1, [this] {
    EXPECT_EQ(row0_characters(), row_from(9));
    machine.keyboard().press({});
  });
  demo::closing();
  EXPECT_EQ(machine.now(), Vga::retrace_start(11));
  EXPECT_EQ(machine.console().output(), "starring: vorlig snarvika pelkrot domvel\ngriits till alla tulmorekar!\n");
  const std::vector<std::uint8_t> screen = text_screen();
  EXPECT_EQ(screen[2 * 79], ' ');  // the scroller's row is gone
}

}  // namespace
}  // namespace gfx_test
