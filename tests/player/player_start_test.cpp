// player_start and the small operations: the song and the timer set up,
// speed 0, a pattern named by many orders, position, volume, sync and the
// clock.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "driver/timer.h"
#include "platform/dos.h"
#include "platform/gf1.h"
#include "platform/machine.h"
#include "player/image_check.h"
#include "player/mxm_format.h"
#include "player/player.h"
#include "player/sequencer.h"
#include "tests/player/loader_fixture.h"
#include "tools/writers/mxm_builder.h"

namespace {

using namespace player;
using namespace driver;
using namespace loader_test;
using tools::Cell;

// --- Start, stop and the small operations --------------------------------

TEST_F(LoaderTest, StartSetsUpTheSongAndTheTimer) {
  tools::Module m = small_module();
  m.panning[0] = 10;
  m.panning[31] = 250;
  std::vector<std::uint8_t> image = m.build();
  ASSERT_EQ(player_load(kNoCard, kLongestSlice, image.data(), image.size()), 1u);
  ps.channels[5].volume = 33;  // cleared by the start
  ps.pattern_delay = 3;        // kept
  ps.master_volume = 20;       // kept
  player_start(0);
  EXPECT_EQ(ps.timer_period, 23868u);
  EXPECT_EQ(ps.speed, 6);
  EXPECT_EQ(ps.tick, 5);
  EXPECT_EQ(ps.order, 0u);
  EXPECT_EQ(ps.next_order, 0);
  EXPECT_EQ(ps.row, 0u);
  EXPECT_EQ(ps.next_row, 0u);
  EXPECT_EQ(ps.global_volume, 64);
  EXPECT_EQ(ps.sync_value, 0);
  EXPECT_EQ(ps.pattern_delay, 3);
  EXPECT_EQ(ps.master_volume, 20);
  EXPECT_EQ(ps.channels[5].volume, 0);
  EXPECT_EQ(ps.channels[0].panning, 10);
  EXPECT_EQ(ps.channels[1].panning, 192);
  EXPECT_EQ(ps.channels[31].panning, 250);
  EXPECT_EQ(ps.slice_length, 65536u);  // the timer's first slice
  EXPECT_EQ(machine.vector(8), machine.code_pointer(driver::timer_interrupt));
  player_stop();
  EXPECT_NE(machine.vector(8), machine.code_pointer(driver::timer_interrupt));
}

TEST_F(LoaderTest, SpeedZeroStartsTheTickCounterAt255) {
  tools::Module m = small_module();
  m.speed = 0;
  std::vector<std::uint8_t> image = m.build();
  ASSERT_EQ(player_load(kNoCard, kLongestSlice, image.data(), image.size()), 1u);
  player_start(0);
  EXPECT_EQ(ps.tick, 255);
  player_stop();
}

// Speed 0 is played, not refused: the first tick reads row 0 as at any
// speed, and the tick counter then wraps, so rows come 256 ticks apart
// until a speed command sets a pace.
TEST_F(LoaderTest, SpeedZeroReadsRowZeroAtOnceAndLaterRows256TicksApart) {
  for (const bool sets_speed : {false, true}) {
    tools::Module m = small_module();
    m.speed = 0;
    if (sets_speed) m.patterns[0].put(0, {.channel = 1, .effect = tools::effect::speed_tempo, .param = 3});
    std::vector<std::uint8_t> image = m.build();
    player_reset_state();
    ASSERT_EQ(player_load(kNoCard, kLongestSlice, image.data(), image.size()), 1u);
    player_start(0);
    sequencer_tick();
    EXPECT_EQ(ps.row, 0u);
    const unsigned ticks_per_row = sets_speed ? 3 : 256;
    for (unsigned t = 1; t < ticks_per_row; ++t) sequencer_tick();
    EXPECT_EQ(ps.row, 0u) << sets_speed;
    sequencer_tick();
    EXPECT_EQ(ps.row, 1u) << sets_speed;
    player_stop();
  }
}

// A pattern that many orders name is walked once, and a fault in it is
// reported at the first order that names it.
TEST_F(LoaderTest, APatternNamedByManyOrdersIsCheckedOnceAndReportedAtItsFirstOrder) {
  tools::Module m = small_module();
  m.orders.assign(256, 0);
  m.orders[0] = 1;
  std::vector<std::uint8_t> image = m.build();
  EXPECT_EQ(module_image_problem(image.data(), image.size()), "");
  image[m.layout().pattern_offsets[0] + 5] = 98;
  EXPECT_EQ(module_image_problem(image.data(), image.size()),
            "pattern 0 (order 1) has note value 98 in row 0, channel 0 (notes are 0..97)");
}

TEST_F(LoaderTest, PositionVolumeAndSync) {
  ps.order = 2;
  ps.row = 17;
  EXPECT_EQ(player_get_position(), 0x0211);
  ps.order = 300;
  ps.row = 5;
  EXPECT_EQ(player_get_position(), 0x2C05);
  player_set_volume(32);
  EXPECT_EQ(ps.master_volume, 32);
  player_set_volume(200);  // held to the top of the range
  EXPECT_EQ(ps.master_volume, 64);
  ps.sync_value = 0x70;
  EXPECT_EQ(player_get_sync(), 0x70);
}

TEST_F(LoaderTest, ClockFollowsThePitFromTheStart) {
  std::vector<std::uint8_t> image = small_module().build();
  ASSERT_EQ(player_load(kNoCard, kLongestSlice, image.data(), image.size()), 1u);
  const platform::Counts t0 = machine.now();
  player_start(0);
  machine.advance_to(t0 + 1000);
  const std::uint32_t early = player_get_clock();
  EXPECT_EQ(early, 0xFFFF0000u - 23868u + 1000u);
  // One period after the first tick (the first slice is 65536 counts) the
  // clock passes 0.
  machine.advance_to(t0 + 65536 + 23868 + 100);
  EXPECT_EQ(player_get_clock(), 100u);
  EXPECT_TRUE(machine.interrupt_flag());  // restored after the read
  player_stop();
  ps.sync_value = 9;
  EXPECT_EQ(player_get_sync(), 9);  // frozen state stays readable
}

}  // namespace
