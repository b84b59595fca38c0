// The effect engine. Most cases play one channel's row through the handler
// slots in the sequencer's order (tests/support/effects_rows.h) and look at
// the values of each tick; the cases that need rows to be read again, notes
// to be struck or several channels (pattern loop, note delay, pattern delay,
// jump and break) play built modules through the sequencer.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "driver/driver.h"
#include "player/effects.h"
#include "player/mxm_format.h"
#include "player/player.h"
#include "player/sequencer.h"
#include "player/tables.h"
#include "tests/support/effects_rows.h"
#include "tests/support/player_fixture.h"
#include "tools/writers/mxm_builder.h"

namespace {

using namespace player;
using namespace driver;
using effects_test::Cells;
using effects_test::play_row;
using player_test::PlayerTest;
namespace fx = tools::effect;
namespace vc = tools::volcol;

using Values = std::vector<int>;

// Holds the player state of a song with no module loaded, so a test can set any field by hand, run
// rows through channel 0 and read the result. State is kept between two rows of one test:
// parameter memories, the retrigger count and the arpeggio and waveform positions carry on, and
// many expected values depend on it. A test that needs a fresh channel assigns ChannelState{}.
class EffectsTest : public PlayerTest {
 protected:
  EffectsTest() {
    build_tables();
    // With this flag a semitone is 256 pitch units and a higher note has a lower value, so an
    // arpeggio of 3 semitones shows as -768. The Amiga mode test clears it.
    ps.header.flags = kFlagLinear;
    // These limits are wide enough that no slide in these tests reaches them by accident; a test
    // of the clamp narrows them itself.
    ps.header.pitch_min = -20000;
    ps.header.pitch_max = 20000;
    ps.speed = 6;
    // A value of -1 stands for no jump requested. It has to be put back before each jump case, as
    // a request stays in this field.
    ps.next_order = -1;
    ps.global_volume = 64;
    c.start_offset = kNoStart;
  }

  // One value of the channel after each tick of a row.
  Values trace(const Cells& cells, const std::function<int(const ChannelState&)>& value) {
    // There is one entry per tick, taken after the tick's handlers have run, so the length of the
    // list is also the number of ticks played.
    Values out;
    play_row(c, cells, [&](unsigned, const ChannelState& ch) { out.push_back(value(ch)); });
    return out;
  }
  // The ticks of a row on which the sample is restarted.
  Values restarts(const Cells& cells) {
    // A start offset of 0 means that the sample begins again from its first unit, while kNoStart
    // means no start. An expected list with gaps, such as 0 and 3, holds only because the offset
    // does not stay 0 on the ticks in between.
    Values out;
    play_row(c, cells, [&](unsigned t, const ChannelState& ch) {
      if (ch.start_offset == 0) out.push_back(static_cast<int>(t));
    });
    return out;
  }

  // This is a reference, so assigning ChannelState{} to it resets the channel inside ps and not a
  // copy. It is bound before the constructor body runs, which already writes through it.
  ChannelState& c = ps.channels[0];
};

int tick_volume(const ChannelState& ch) { return ch.tick_volume; }
int tick_panning(const ChannelState& ch) { return ch.tick_panning; }
int tick_pitch(const ChannelState& ch) { return ch.tick_pitch; }

// ---------------------------------------------------------------------------
// The table

TEST_F(EffectsTest, EmptySlotsAndSlotsPastTheTableChangeNothing) {
  // Effect numbers without work at row start. Each of them is also in the list below, which adds
  // those that act at row start only, such as 8 and 12.
  const unsigned unused_effects[] = {9,  14, 18, 19, 21, 22, 23, 24, 26, 29, 30,
                                     31, 32, 34, 35, 36, 39, 41};
  const unsigned no_tick_work[] = {8,  9,  11, 12, 13, 14, 15, 16, 18, 19, 21, 22, 23, 24, 26, 28, 29,
                                   30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 46, 47, 50, 51};
  std::vector<unsigned> slots;
  for (unsigned e : unused_effects) slots.push_back(kSlotRowEffect + e);
  for (unsigned e : no_tick_work) slots.push_back(kSlotTickEffect + e);
  slots.push_back(kSlotRowVolume + 0);
  for (unsigned v : {0, 1, 2, 3, 4, 5, 8, 9, 10, 12}) slots.push_back(kSlotTickVolume + v);
  // The first index past the table and one far beyond it: the dispatcher has to ignore both
  // instead of reading a handler from outside the table.
  slots.push_back(kSlotCount);
  slots.push_back(1000);

  // Every field that a handler might use gets a value that would show. A volume slide would move
  // 30 by the memory 0x0F, a tone portamento would leave 500 for -500, and vibrato and tremolo
  // stand at the top of the sine with a depth. With zeros, a handler that ran by mistake could go
  // unnoticed.
  c.volume = c.tick_volume = 30;
  c.panning = c.tick_panning = 100;
  c.pitch = c.tick_pitch = 500;
  c.tick_param = 2;
  c.volcol_param = 3;
  c.porta_target = -500;
  c.porta_speed = 64;
  c.vibrato_depth = c.tremolo_depth = 16;
  c.vibrato_pos = c.tremolo_pos = 64;
  c.volslide_memory = c.panslide_memory = c.global_volslide_memory = 0x0F;
  ps.event_param = 0x37;
  ps.event_volume = 0x07;
  // Each slot is tried on the first tick and on a later one, since a handler may act on just one
  // of them. The later tick is 2, equal to tick_param, so a handler that waits for its tick would
  // act here.
  for (const std::uint8_t first : {0, 1}) {
    ps.first_tick = first;
    ps.tick = first ? 0 : 2;
    for (unsigned slot : slots) {
      // The copy is taken again for each slot, so one handler that changes the state is reported
      // under its own number and does not make the slots after it fail as well. Comparing the
      // whole struct also catches writes to other channels and to song fields.
      std::vector<std::uint8_t> before(sizeof(PlayerState));
      std::memcpy(before.data(), &ps, sizeof(PlayerState));
      effect_dispatch(slot, c);
      EXPECT_EQ(std::memcmp(before.data(), &ps, sizeof(PlayerState)), 0) << "slot " << slot;
    }
  }
}

// The step points at offset 1, which holds 5, so a leftover offset would bend the pitch if the row
// did not clear it. The step itself is kept, and a later arpeggio goes on from there.
TEST_F(EffectsTest, EntryWithoutVolumeByteAndEffectHasNoEffect) {
  c.pitch = 300;
  c.arpeggio_step = 1;
  c.arpeggio_offsets[1] = 5;
  EXPECT_EQ(trace({}, tick_pitch), (Values{300, 300, 300, 300, 300, 300}));
  EXPECT_EQ(c.effect, kEffectNone);
  EXPECT_EQ(c.arpeggio_step, 1);  // the cycle pauses
  EXPECT_EQ(c.arpeggio_offsets[1], 0);
}

// ---------------------------------------------------------------------------
// Row-start values and their caps

TEST_F(EffectsTest, RowStartValuesAndCaps) {
  enum Field { volume, panning, global_volume, speed, timer_period, sync };
  // Each case runs only the row-start part of one row from a known start value. Effect F is split
  // at 0x20: lower parameters set the speed, the others set the timer period, and 0 changes
  // neither, which takes two cases to show. The period is inversely proportional to the parameter:
  // 32 * 93237 and 125 * 23868 are both about 2983500.
  const struct {
    Cells cells;
    int start;  // the field's value before the row
    Field field;
    // The set-volume bytes of the volume column count from 0x10, so 0x2A gives 42 - 16 = 26, and
    // 0x5F gives 79, which is capped at 64. A panning digit is multiplied by 17, so 1 becomes 17
    // and 15 becomes exactly 255.
    int expected;
  } cases[] = {
      {{.effect = fx::C, .param = 0x20}, 10, volume, 32},
      {{.effect = fx::C, .param = 0x40}, 10, volume, 64},
      {{.effect = fx::C, .param = 0x41}, 10, volume, 64},
      {{.effect = fx::C, .param = 0xFF}, 10, volume, 64},
      {{.effect = fx::G, .param = 0x10}, 64, global_volume, 16},
      {{.effect = fx::G, .param = 0x41}, 10, global_volume, 64},
      {{.effect = fx::G, .param = 0xFF}, 10, global_volume, 64},
      {{.effect = fx::set_panning, .param = 0xFF}, 10, panning, 255},
      {{.effect = fx::set_panning, .param = 0x00}, 10, panning, 0},
      {{.effect = fx::fine_panning, .param = 15}, 10, panning, 255},
      {{.effect = fx::fine_panning, .param = 1}, 10, panning, 17},
      {{.volume = vc::panning(15)}, 10, panning, 255},
      {{.volume = vc::panning(0)}, 10, panning, 0},
      {{.volume = 0x10}, 40, volume, 0},
      {{.volume = 0x2A}, 40, volume, 26},
      {{.volume = 0x4F}, 40, volume, 63},
      {{.volume = 0x50}, 40, volume, 64},
      {{.volume = 0x5F}, 40, volume, 64},
      {{.volume = vc::fine_down(3)}, 2, volume, 0},
      {{.volume = vc::fine_down(3)}, 20, volume, 17},
      {{.volume = vc::fine_up(5)}, 62, volume, 64},
      {{.effect = fx::fine_volume_up, .param = 5}, 62, volume, 64},
      {{.effect = fx::fine_volume_down, .param = 5}, 3, volume, 0},
      {{.effect = fx::fine_volume_down, .param = 5}, 30, volume, 25},
      {{.effect = fx::F, .param = 0x1F}, 6, speed, 31},
      {{.effect = fx::F, .param = 0x01}, 6, speed, 1},
      {{.effect = fx::F, .param = 0x00}, 6, speed, 6},
      {{.effect = fx::F, .param = 0x20}, 0, timer_period, 93237},
      {{.effect = fx::F, .param = 0x7D}, 0, timer_period, 23868},
      {{.effect = fx::F, .param = 0xFF}, 0, timer_period, 11700},
      {{.effect = fx::F, .param = 0x00}, 7, timer_period, 7},
      {{.effect = fx::S, .param = 0x70}, 0, sync, 112},
      {{.effect = fx::S, .param = 0xFF}, 0, sync, 255},
      {{.effect = fx::sync_nibble, .param = 15}, 0, sync, 15},
  };
  for (const auto& k : cases) {
    // Without the reset, a volume, speed or parameter memory left by one case would leak into the
    // next. It also drops the speed, which is therefore set again.
    player_reset_state();
    ps.speed = 6;
    ChannelState& ch = ps.channels[0];
    const auto field = [&]() -> int {
      switch (k.field) {
        case volume: return ch.volume;
        case panning: return ch.panning;
        case global_volume: return ps.global_volume;
        case speed: return ps.speed;
        case timer_period: return static_cast<int>(ps.timer_period);
        case sync: return ps.sync_value;
      }
      return -1;
    };
    // Volume and panning exist as a lasting value and a copy for the current tick. Both get the
    // start value, so a handler that updates only one of them is caught by the comparison of the
    // two at the end.
    switch (k.field) {
      case volume: ch.volume = ch.tick_volume = static_cast<std::uint8_t>(k.start); break;
      case panning: ch.panning = ch.tick_panning = static_cast<std::uint8_t>(k.start); break;
      case global_volume: ps.global_volume = static_cast<std::uint8_t>(k.start); break;
      case speed: ps.speed = static_cast<std::uint8_t>(k.start); break;
      case timer_period: ps.timer_period = static_cast<std::uint32_t>(k.start); break;
      case sync: ps.sync_value = static_cast<std::uint8_t>(k.start); break;
    }
    // The handlers are called directly here, without play_row, so the test itself has to say that
    // this is the row's first tick.
    ps.first_tick = 1;
    effects_test::row_start(ch, k.cells);
    EXPECT_EQ(field(), k.expected) << "volume byte " << +k.cells.volume << " effect " << +k.cells.effect
                                   << " parameter " << +k.cells.param;
    // What is set at row start is heard on the same tick.
    if (k.field == volume) {
      EXPECT_EQ(ch.tick_volume, ch.volume);
    }
    if (k.field == panning) {
      EXPECT_EQ(ch.tick_panning, ch.panning);
    }
  }
}

// A parameter of 0 repeats the last one of the same effect, so each pair of rows moves twice by
// the same amount. The fine portamentos move 16 units per step (2 gives 32), and X moves 4 units
// (0x13 gives 3 * 4 = 12 up, 0x22 gives 8 down). In X the first digit picks the direction and only
// the second has a memory.
TEST_F(EffectsTest, FineSlideMemories) {
  c.volume = 30;
  play_row(c, {.effect = fx::fine_volume_up, .param = 4});
  play_row(c, {.effect = fx::fine_volume_up, .param = 0});
  EXPECT_EQ(c.volume, 38);
  play_row(c, {.effect = fx::fine_volume_down, .param = 3});
  play_row(c, {.effect = fx::fine_volume_down, .param = 0});
  EXPECT_EQ(c.volume, 32);  // EA and EB keep separate memories

  c.pitch = 0;
  play_row(c, {.effect = fx::fine_porta_up, .param = 2});
  EXPECT_EQ(c.pitch, -32);
  EXPECT_EQ(c.tick_pitch, -32);
  play_row(c, {.effect = fx::fine_porta_up, .param = 0});
  EXPECT_EQ(c.pitch, -64);
  play_row(c, {.effect = fx::fine_porta_down, .param = 1});
  play_row(c, {.effect = fx::fine_porta_down, .param = 0});
  EXPECT_EQ(c.pitch, -32);

  play_row(c, {.effect = fx::X, .param = 0x13});
  EXPECT_EQ(c.pitch, -44);
  play_row(c, {.effect = fx::X, .param = 0x10});
  EXPECT_EQ(c.pitch, -56);
  play_row(c, {.effect = fx::X, .param = 0x22});
  play_row(c, {.effect = fx::X, .param = 0x20});
  EXPECT_EQ(c.pitch, -40);
  play_row(c, {.effect = fx::X, .param = 0x35});  // other x: nothing
  EXPECT_EQ(c.pitch, -40);
  EXPECT_EQ(c.tick_pitch, -40);

  // Every one of them is held within the module's pitch limits.
  ps.header.pitch_min = -50;
  // Up by 15 * 16 = 240 from -40 would be -280 and is held at -50. The X row below then goes down
  // by 60 to 10 and is held at -45.
  play_row(c, {.effect = fx::fine_porta_up, .param = 15});
  EXPECT_EQ(c.pitch, -50);
  ps.header.pitch_max = -45;
  play_row(c, {.effect = fx::X, .param = 0x2F});
  EXPECT_EQ(c.pitch, -45);
}

// A pitch is a 32-bit value: a change that passes either end of that range
// wraps around, as 32-bit arithmetic does, and the clamp then sees the
// wrapped value. Modules whose limits span the whole range get there.
TEST_F(EffectsTest, PitchChangesWrapAtTheEndsOfTheThirtyTwoBitRange) {
  constexpr std::int32_t lowest = INT32_MIN, highest = INT32_MAX;
  // One below the lowest value is the highest. Portamento up by 0x10 takes 256 from lowest + 100,
  // which is 156 below the lowest and so lands on highest - 155. Likewise, vibrato adds 64 * 60 >>
  // 3 = 480 to highest - 100, and 380 above the highest is lowest + 379.
  const struct {
    std::int32_t pitch;
    Cells cells;
    std::int32_t after_first_later_tick;
  } cases[] = {
      {lowest + 100, {.effect = fx::porta_up, .param = 0x10}, highest - 155},
      {highest - 100, {.effect = fx::porta_down, .param = 0x10}, lowest + 155},
      {lowest + 100, {.effect = fx::fine_porta_up, .param = 15}, highest - 139},
      {highest - 100, {.effect = fx::fine_porta_down, .param = 15}, lowest + 139},
      {lowest + 10, {.effect = fx::X, .param = 0x1F}, highest - 49},
      {highest - 10, {.effect = fx::X, .param = 0x2F}, lowest + 49},
      {lowest + 100, {.effect = fx::arpeggio, .param = 0xCC}, highest - 2971},  // 12 semitones up
      {highest - 100, {.effect = fx::vibrato, .param = 0x0F}, lowest + 379},   // sine top: +480
  };
  for (const auto& k : cases) {
    ps.header.pitch_min = lowest;
    ps.header.pitch_max = highest;
    // Two ticks are enough: a slide that acts on later ticks makes exactly one step, and a fine
    // slide made on the first tick is still there on the second.
    ps.speed = 2;
    c = ChannelState{};
    c.pitch = k.pitch;
    // The sine is at its top at position 64. The arpeggio begins at step 1, so the tick that is
    // checked uses step 2, the second digit; both digits of 0xCC are 12.
    c.vibrato_pos = 64;
    c.arpeggio_step = 1;
    const Values got = trace(k.cells, tick_pitch);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1], k.after_first_later_tick) << "effect " << +k.cells.effect << " parameter " << +k.cells.param;
  }
}

// ---------------------------------------------------------------------------
// Slides on the later ticks

TEST_F(EffectsTest, SlidesActOnLaterTicksWithinTheirLimits) {
  enum Field { volume, panning };
  // The first tick never slides, so a row of six ticks makes five steps. For A and P a high digit
  // other than 0 decides alone: 0x32 slides by 3 and the 2 is ignored. The value stops at its
  // limit and stays there, as in 10, 7, 4, 1, 0, 0.
  const struct {
    Cells cells;
    int start;
    Field field;
    Values expected;  // the tick value on ticks 0..5
  } cases[] = {
      {{.effect = fx::A, .param = 0x32}, 10, volume, {10, 13, 16, 19, 22, 25}},  // high digit alone
      {{.effect = fx::A, .param = 0x03}, 10, volume, {10, 7, 4, 1, 0, 0}},
      {{.effect = fx::A, .param = 0xF0}, 60, volume, {60, 64, 64, 64, 64, 64}},
      {{.effect = fx::tone_porta_volslide, .param = 0x01}, 3, volume, {3, 2, 1, 0, 0, 0}},
      {{.effect = fx::vibrato_volslide, .param = 0x20}, 10, volume, {10, 12, 14, 16, 18, 20}},
      {{.volume = vc::slide_down(3)}, 10, volume, {10, 7, 4, 1, 0, 0}},
      {{.volume = vc::slide_up(4)}, 50, volume, {50, 54, 58, 62, 64, 64}},
      {{.effect = fx::P, .param = 0x32}, 100, panning, {100, 97, 94, 91, 88, 85}},  // high digit: left
      {{.effect = fx::P, .param = 0x0F}, 200, panning, {200, 215, 230, 245, 255, 255}},
      {{.effect = fx::P, .param = 0x50}, 12, panning, {12, 7, 2, 0, 0, 0}},
      {{.volume = vc::pan_left(5)}, 12, panning, {12, 7, 2, 0, 0, 0}},
      {{.volume = vc::pan_right(5)}, 245, panning, {245, 250, 255, 255, 255, 255}},
  };
  for (const auto& k : cases) {
    // A fresh channel per case keeps a slide memory from an earlier case out of this one. Only the
    // lasting value is set below; the first expected entry shows that the row takes its tick copy
    // from it.
    c = ChannelState{};
    if (k.field == volume)
      c.volume = static_cast<std::uint8_t>(k.start);
    else
      c.panning = static_cast<std::uint8_t>(k.start);
    const Values got = trace(k.cells, k.field == volume ? tick_volume : tick_panning);
    EXPECT_EQ(got, k.expected) << "volume byte " << +k.cells.volume << " effect " << +k.cells.effect
                               << " parameter " << +k.cells.param;
    EXPECT_EQ(k.field == volume ? c.volume : c.panning, k.expected.back()) << "the slide is persistent";
  }
}

// At speed 6 a slide by 2 moves 10 per row. The three rows with parameter 0 therefore add 30, from
// 20 to 50, although they use three different effects.
TEST_F(EffectsTest, SlideMemories) {
  c.volume = 10;
  play_row(c, {.effect = fx::A, .param = 0x20});
  EXPECT_EQ(c.volume, 20);
  // A, 5 and 6 share one memory, kept by a parameter of 0.
  play_row(c, {.effect = fx::A, .param = 0x00});
  play_row(c, {.effect = fx::tone_porta_volslide, .param = 0x00});
  play_row(c, {.effect = fx::vibrato_volslide, .param = 0x00});
  EXPECT_EQ(c.volume, 50);
  // The volume column keeps its x also when it is 0.
  play_row(c, {.volume = vc::slide_down(2)});
  // A stored 0 slides by nothing, so the volume stays at 40; had the 2 been remembered, it would
  // be 30.
  play_row(c, {.volume = vc::slide_down(0)});
  EXPECT_EQ(c.volume, 40);

  c.panning = 100;
  play_row(c, {.effect = fx::P, .param = 0x02});
  play_row(c, {.effect = fx::P, .param = 0x00});
  EXPECT_EQ(c.panning, 120);
}

// The slide works on the song's volume, while its memory belongs to the channel. 60 rises by 2 per
// tick and stops at 64, then two rows of 5 * 5 bring it to 14, and 0x0F takes it to 0.
TEST_F(EffectsTest, GlobalVolumeSlide) {
  ps.global_volume = 60;
  play_row(c, {.effect = fx::H, .param = 0x20});
  EXPECT_EQ(ps.global_volume, 64);
  play_row(c, {.effect = fx::H, .param = 0x05});
  play_row(c, {.effect = fx::H, .param = 0x00});
  EXPECT_EQ(ps.global_volume, 14);
  play_row(c, {.effect = fx::H, .param = 0x0F});
  EXPECT_EQ(ps.global_volume, 0);
  EXPECT_EQ(c.global_volslide_memory, 0x0F);
}

// With one tick per row the first tick is also the last, so whatever waits for a later tick does
// nothing.
TEST_F(EffectsTest, SpeedOneHasNoLaterTicks) {
  ps.speed = 1;
  c.volume = 32;
  c.panning = 100;
  c.pitch = 1000;
  // The target is far from the pitch of 1000, so a tone portamento that moved on the first tick
  // would be seen.
  c.porta_target = 0;
  for (const Cells cells : {Cells{.effect = fx::A, .param = 0x0F}, Cells{.effect = fx::porta_up, .param = 0x10},
                            Cells{.effect = fx::porta_down, .param = 0x10}, Cells{.effect = fx::tone_porta, .param = 0x10},
                            Cells{.effect = fx::P, .param = 0x0F}, Cells{.volume = vc::slide_up(4)},
                            Cells{.volume = vc::pan_left(4)}, Cells{.volume = vc::tone_porta(4)},
                            Cells{.effect = fx::H, .param = 0x0F}}) {
    EXPECT_EQ(play_row(c, cells), 1u);
    EXPECT_EQ(c.volume, 32);
    EXPECT_EQ(c.panning, 100);
    EXPECT_EQ(c.pitch, 1000);
    EXPECT_EQ(ps.global_volume, 64);
  }

  // Arpeggio, vibrato and tremolo still apply their offset; the positions stay.
  c.pitch = 0;
  // Step 1 takes the first digit, 3 semitones or -768, and the cycle moves on even on a first
  // tick, unlike the vibrato and tremolo positions. The depth digit 8 is a depth of 32: vibrato
  // gives 64 * 32 >> 3 = 256, and tremolo adds 32 to the volume of 32.
  c.arpeggio_step = 1;
  EXPECT_EQ(trace({.effect = fx::arpeggio, .param = 0x37}, tick_pitch), Values{-768});
  EXPECT_EQ(c.arpeggio_step, 2);
  c.vibrato_pos = 64;
  EXPECT_EQ(trace({.effect = fx::vibrato, .param = 0x48}, tick_pitch), Values{256});
  EXPECT_EQ(c.vibrato_pos, 64);
  c.tremolo_pos = 64;
  EXPECT_EQ(trace({.effect = fx::tremolo, .param = 0x48}, tick_volume), Values{64});
  EXPECT_EQ(c.tremolo_pos, 64);
  EXPECT_EQ(c.volume, 32);

  // E9 and R still retrigger.
  EXPECT_EQ(restarts({.effect = fx::retrigger, .param = 1}), Values{0});
  // The volume goes from 32 to 31 because the high digit 1 takes one off with each retrigger, and
  // one tick gives one retrigger.
  EXPECT_EQ(restarts({.effect = fx::R, .param = 0x10}), Values{0});
  EXPECT_EQ(c.volume, 31);
}

// ---------------------------------------------------------------------------
// Pitch effects

TEST_F(EffectsTest, ArpeggioCycleRunsOnAcrossRows) {
  // Four ticks do not divide by the three steps, so each row begins one step later than the row
  // before. A cycle that started again with the row would give the same list each time. In the
  // third row -1792 is held at -1000.
  ps.speed = 4;
  EXPECT_EQ(trace({.effect = fx::arpeggio, .param = 0x37}, tick_pitch), (Values{0, -768, -1792, 0}));
  EXPECT_EQ(trace({.effect = fx::arpeggio, .param = 0x37}, tick_pitch), (Values{-768, -1792, 0, -768}));
  EXPECT_EQ(c.pitch, 0);  // only the tick copy moves
  // Held within the limits.
  ps.header.pitch_min = -1000;
  EXPECT_EQ(trace({.effect = fx::arpeggio, .param = 0x37}, tick_pitch), (Values{-1000, 0, -768, -1000}));
}

TEST_F(EffectsTest, ArpeggioInAmigaModeScalesThePeriod) {
  ps.header.flags = 0;
  // In this mode the pitch is a period, which is scaled and not shifted, so the limits are
  // positive. The factor 30929 / 32768 is one semitone, and the fraction is cut off: 6463.68
  // becomes 6463.
  ps.header.pitch_min = 100;
  ps.header.pitch_max = 200000;
  c.pitch = 6848;
  ps.speed = 3;
  // 6848 * 30929 >> 15 = 6463 (one semitone up); 6848 * 16384 >> 15 = 3424 (an octave).
  EXPECT_EQ(trace({.effect = fx::arpeggio, .param = 0x1C}, tick_pitch), (Values{6848, 6463, 3424}));
}

// The parameter counts in steps of 16, so 0x10 moves 256 per tick. The last row has parameter 0
// and moves by 256 again, not by the 16 of the downward row between them, so the two directions
// have separate memories.
TEST_F(EffectsTest, PortamentoUpAndDownWithMemoryAndLimits) {
  c.pitch = 0;
  EXPECT_EQ(trace({.effect = fx::porta_up, .param = 0x10}, tick_pitch), (Values{0, -256, -512, -768, -1024, -1280}));
  EXPECT_EQ(trace({.effect = fx::porta_down, .param = 0x01}, tick_pitch),
            (Values{-1280, -1264, -1248, -1232, -1216, -1200}));
  ps.header.pitch_min = -1500;
  EXPECT_EQ(trace({.effect = fx::porta_up, .param = 0x00}, tick_pitch),
            (Values{-1200, -1456, -1500, -1500, -1500, -1500}));
  EXPECT_EQ(c.porta_up_speed, 256);
  EXPECT_EQ(c.porta_down_speed, 16);
}

TEST_F(EffectsTest, TonePortamentoLandsOnItsTargetWithoutTheLimits) {
  // The step of 256 is shortened when it would pass the target: from 232 the next value is 0 and
  // not -24, and from -488 it is -300. The volume column counts in steps of 256, so its digit 1 is
  // as fast as 0x10 in effect 3.
  const struct {
    std::int32_t pitch, target;
    Cells cells;
    Values expected;
  } cases[] = {
      {1000, 0, {.effect = fx::tone_porta, .param = 0x10}, {1000, 744, 488, 232, 0, 0}},
      {-1000, -300, {.effect = fx::tone_porta, .param = 0x10}, {-1000, -744, -488, -300, -300, -300}},
      {500, 500, {.effect = fx::tone_porta, .param = 0x10}, {500, 500, 500, 500, 500, 500}},
      {0, 600, {.volume = vc::tone_porta(1)}, {0, 256, 512, 600, 600, 600}},
      // Outside the module's limits (-100..100): no clamp on the way.
      {1000, 600, {.effect = fx::tone_porta, .param = 0x10}, {1000, 744, 600, 600, 600, 600}},
  };
  for (const auto& k : cases) {
    // The condition picks out the last case, the only one with narrow limits. With a clamp on the
    // way, its pitch would drop to 100 instead of stopping at 600.
    ps.header.pitch_min = k.target == 600 && k.pitch == 1000 ? -100 : -20000;
    ps.header.pitch_max = k.target == 600 && k.pitch == 1000 ? 100 : 20000;
    c = ChannelState{};
    c.pitch = k.pitch;
    c.porta_target = k.target;
    EXPECT_EQ(trace(k.cells, tick_pitch), k.expected) << "from " << k.pitch << " to " << k.target;
    EXPECT_EQ(c.pitch, k.expected.back());
  }
  // 3 with parameter 0 keeps the speed; volume column F0 too.
  c.pitch = 0;
  c.porta_target = 2000;
  // The parameter 2 is a speed of 32, so five later ticks move 160.
  play_row(c, {.effect = fx::tone_porta, .param = 0x02});
  EXPECT_EQ(c.pitch, 160);
  play_row(c, {.volume = vc::tone_porta(0), .effect = fx::tone_porta, .param = 0});
  EXPECT_EQ(c.pitch, 160 + 2 * 5 * 32);  // both steps run, each 32
}

// The column sets the speed to 256, effect 3 with parameter 0 keeps it, and each makes its own
// step, so the pitch moves 512 per tick. From 1536 only 464 are left and it lands on 2000.
TEST_F(EffectsTest, VolumeColumnTonePortamentoWithEffectThreeRunsTwice) {
  c.pitch = 0;
  c.porta_target = 2000;
  EXPECT_EQ(trace({.volume = vc::tone_porta(1), .effect = fx::tone_porta, .param = 0}, tick_pitch),
            (Values{0, 512, 1024, 1536, 2000, 2000}));
  c.pitch = 0;
  c.volume = 10;
  // The parameter of this effect belongs to the volume slide, so the portamento uses the column's
  // speed. 0x10 adds 1 on each of the five later ticks.
  play_row(c, {.volume = vc::tone_porta(1), .effect = fx::tone_porta_volslide, .param = 0x10});
  EXPECT_EQ(c.pitch, 2000);
  EXPECT_EQ(c.volume, 15);
}

// The offset is the waveform entry times the depth, shifted right by 3, and each digit counts in
// steps of 4. The first later tick still reads position 0, so the entries come from positions 0,
// 0, 16, 32, 48 and 64, and the last advance leaves 80. The second row begins there.
TEST_F(EffectsTest, VibratoOffsetAndPosition) {
  // Speed digit 4 (16), depth digit 2 (8): the offset is the sine entry.
  // The position moves after the step, on later ticks only.
  EXPECT_EQ(trace({.effect = fx::vibrato, .param = 0x42}, tick_pitch), (Values{0, 0, 24, 45, 59, 64}));
  EXPECT_EQ(c.vibrato_pos, 80);
  EXPECT_EQ(c.pitch, 0);
  // The memories stay with parameter 0.
  EXPECT_EQ(trace({.effect = fx::vibrato, .param = 0x00}, tick_pitch), (Values{59, 59, 45, 24, 0, -24}));
  // The shift rounds toward minus infinity: -3 * 4 >> 3 = -2.
  c.vibrato_pos = 130;
  EXPECT_EQ(trace({.effect = fx::vibrato, .param = 0x01}, tick_pitch)[0], -2);
  // Waveform choice: E4 keeps the low two bits.
  play_row(c, {.effect = fx::vibrato_waveform, .param = 6});
  EXPECT_EQ(c.vibrato_wave, 2);
  c.vibrato_pos = 0;
  EXPECT_EQ(trace({.effect = fx::vibrato, .param = 0x01}, tick_pitch)[0], -32);  // square at 0 is -64
}

// The fresh channel matters, because a depth digit of 0 keeps the old depth and only a new channel
// has none. The position still advances by 32 per later tick, from 60 to 220, so the wave runs on
// silently.
TEST_F(EffectsTest, VibratoDepthZeroLeavesThePitch) {
  for (std::uint8_t wave = 0; wave < 4; ++wave) {
    c = ChannelState{};
    c.pitch = 1234;
    c.vibrato_wave = wave;
    c.vibrato_pos = 60;
    EXPECT_EQ(trace({.effect = fx::vibrato, .param = 0x80}, tick_pitch), (Values{1234, 1234, 1234, 1234, 1234, 1234}))
        << "wave " << +wave;
    EXPECT_EQ(c.vibrato_pos, static_cast<std::uint8_t>(60 + 5 * 32));
  }
}

// The offsets of both steps add up on the tick copy, and each step advances the position. On tick
// 1 the first step reads 64 and the second already reads 80: 256 + 236 = 492. Ten advances of 16
// take the position from 64 to 224.
TEST_F(EffectsTest, VolumeColumnVibratoWithEffectFourRunsTwice) {
  c.vibrato_pos = 64;
  // Bx sets the depth (32), effect 4 the speed (16); both steps run each tick.
  const Values got = trace({.volume = vc::vibrato(8), .effect = fx::vibrato, .param = 0x40}, tick_pitch);
  EXPECT_EQ(got[0], 256 + 256);             // position 64 twice; no advance on the first tick
  EXPECT_EQ(got[1], 256 + (59 * 32 >> 3));  // positions 64 and 80
  EXPECT_EQ(c.vibrato_pos, static_cast<std::uint8_t>(64 + 5 * 2 * 16));

  // Ax alone sets the speed and runs nothing.
  c.vibrato_pos = 64;
  c.pitch = 0;
  EXPECT_EQ(trace({.volume = vc::vibrato_speed(2)}, tick_pitch), (Values{0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(c.vibrato_speed, 8);
  EXPECT_EQ(c.vibrato_pos, 64);
}

// The tremolo offset is shifted right by 6, so at depth 32 it is half the waveform entry: +32 at
// position 64 and -32 at position 192. The first two rows have no speed, so the position stands
// still and all six ticks agree. The lasting volume must stay as set, or the offsets would build
// up.
TEST_F(EffectsTest, TremoloChangesTheTickVolumeOnly) {
  c.volume = 40;
  c.tremolo_pos = 64;
  // Depth digit 8 (32): +32 at the sine top, held to 64.
  EXPECT_EQ(trace({.effect = fx::tremolo, .param = 0x08}, tick_volume), (Values{64, 64, 64, 64, 64, 64}));
  c.tremolo_pos = 192;
  EXPECT_EQ(trace({.effect = fx::tremolo, .param = 0x00}, tick_volume), (Values{8, 8, 8, 8, 8, 8}));
  c.volume = 10;
  EXPECT_EQ(trace({.effect = fx::tremolo, .param = 0x00}, tick_volume), (Values{0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(c.volume, 10);
  // Moving position; E7 picks the waveform.
  play_row(c, {.effect = fx::tremolo_waveform, .param = 5});
  EXPECT_EQ(c.tremolo_wave, 1);
  c.volume = 32;
  c.tremolo_pos = 0;
  // Ramp entries 0, 0, 16, 32, 48, 64 (positions 0, 0, 32, .. 128) with depth 32: half of each.
  EXPECT_EQ(trace({.effect = fx::tremolo, .param = 0x88}, tick_volume), (Values{32, 32, 40, 48, 56, 64}));
}

// ---------------------------------------------------------------------------
// Retriggers, key off and note cut

TEST_F(EffectsTest, MultiRetriggerIntervalsAndCounterAcrossRows) {
  c.volume = 40;
  EXPECT_EQ(restarts({.effect = fx::R, .param = 0x10}), (Values{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(c.volume, 34);
  EXPECT_EQ(c.tick_volume, 34);

  ps.speed = 40;
  EXPECT_EQ(restarts({.effect = fx::R, .param = 0x0F}), (Values{15, 31}));
  // R00 keeps the interval and the counter: the count runs on from the last row.
  EXPECT_EQ(restarts({.effect = fx::R, .param = 0x00}), (Values{7, 23, 39}));
}

TEST_F(EffectsTest, MultiRetriggerVolumeCodes) {
  // Codes 1 to 5 take off 1, 2, 4, 8 and 16, and 9 to D add the same amounts. 6 multiplies by 5/8
  // (40 gives 25), 7 halves, E gives one and a half times and F twice the volume. The result stays
  // within 0 to 64: E on 50 would be 75 and gives 64.
  const struct {
    std::uint8_t code, volume, expected;
  } cases[] = {
      {0x0, 40, 40}, {0x1, 40, 39}, {0x2, 40, 38}, {0x3, 40, 36}, {0x4, 40, 32}, {0x5, 40, 24},
      {0x6, 40, 25}, {0x7, 40, 20}, {0x8, 40, 40}, {0x9, 40, 41}, {0xA, 40, 42}, {0xB, 40, 44},
      {0xC, 40, 48}, {0xD, 40, 56}, {0xE, 40, 60}, {0xF, 40, 64}, {0x6, 64, 40}, {0x7, 1, 0},
      {0x5, 10, 0},  {0xD, 60, 64}, {0xE, 50, 64}, {0x1, 0, 0},
  };
  for (const auto& k : cases) {
    c.volume = k.volume;
    // A count of 0 and a single tick make exactly one retrigger, so each volume code is applied
    // once.
    c.retrig_count = 0;
    ps.speed = 1;
    play_row(c, {.effect = fx::R, .param = static_cast<std::uint8_t>(k.code << 4)});
    EXPECT_EQ(c.volume, k.expected) << "code " << +k.code << " on " << +k.volume;
    EXPECT_EQ(c.tick_volume, k.expected);
  }
}

// The sample restarts where the tick is a multiple of the parameter, with tick 0 counted as one. A
// parameter of 0 does nothing, even right after a row with 3, so this effect has no memory.
TEST_F(EffectsTest, RetriggerE9) {
  EXPECT_EQ(restarts({.effect = fx::retrigger, .param = 3}), (Values{0, 3}));
  EXPECT_EQ(restarts({.effect = fx::retrigger, .param = 0}), Values{});
  EXPECT_EQ(restarts({.effect = fx::retrigger, .param = 1}), (Values{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(restarts({.effect = fx::retrigger, .param = 7}), (Values{0}));
}

TEST_F(EffectsTest, KeyOffAndNoteCutActOnTheirTick) {
  // Ticks are numbered through the repetitions of a delayed row. With speed 6 and a delay of 1
  // there are 12 of them, and parameter 3 acts on tick 3 of both passes, which are ticks 3 and 9.
  // A parameter equal to the speed or above it is never reached.
  const struct {
    Cells cells;
    std::uint8_t pattern_delay;
    Values acting_ticks;
  } cases[] = {
      // Parameter 0 acts on the row's first tick only, not on tick 0 of a repetition.
      {{.effect = fx::K, .param = 0}, 0, {0}},
      {{.effect = fx::K, .param = 0}, 1, {0}},
      {{.effect = fx::K, .param = 3}, 0, {3}},
      {{.effect = fx::K, .param = 3}, 1, {3, 9}},
      {{.effect = fx::K, .param = 6}, 0, {}},  // the row's ticks never reach it
      {{.effect = fx::note_cut, .param = 0}, 0, {0}},
      {{.effect = fx::note_cut, .param = 0}, 2, {0}},
      {{.effect = fx::note_cut, .param = 2}, 0, {2}},
      {{.effect = fx::note_cut, .param = 2}, 1, {2, 8}},
      {{.effect = fx::note_cut, .param = 15}, 0, {}},
  };
  for (const auto& k : cases) {
    const bool key_off = k.cells.effect == fx::K;
    c = ChannelState{};
    c.key_on = 1;
    c.volume = 50;
    ps.pattern_delay = k.pattern_delay;
    Values acting;
    play_row(c, k.cells, [&](unsigned t, const ChannelState& ch) {
      // A cut has to clear the tick copy too, or the note would still sound for the tick on which
      // it is cut.
      const bool acted = key_off ? ch.key_on == 0 : ch.volume == 0 && ch.tick_volume == 0;
      if (acted) acting.push_back(static_cast<int>(t));
      // Undo it, so that each tick shows its own action.
      c.key_on = 1;
      c.volume = 50;
    });
    EXPECT_EQ(acting, k.acting_ticks) << "effect " << +k.cells.effect << " parameter " << +k.cells.param
                                      << " delay " << +k.pattern_delay;
  }
}

// ---------------------------------------------------------------------------
// Song position: jump, break, loop

TEST_F(EffectsTest, PositionJumpAndPatternBreakTogether) {
  ChannelState& c1 = ps.channels[1];
  ps.order = 3;
  const struct {
    Cells first, second;
    std::int32_t next_order;
    std::uint32_t next_row;
  } cases[] = {
      {{.effect = fx::B, .param = 5}, {.effect = fx::D, .param = 0x12}, 5, 12},  // B's order, D's row
      {{.effect = fx::D, .param = 0x12}, {.effect = fx::B, .param = 5}, 5, 0},   // B's order at row 0
      {{.effect = fx::D, .param = 0xAF}, {}, 4, 115},                            // digits not checked
      {{.effect = fx::B, .param = 9}, {.effect = fx::B, .param = 7}, 7, 0},      // the later channel wins
  };
  for (const auto& k : cases) {
    // Both fields are cleared before each case, as the D rows depend on whether a jump is already
    // requested.
    ps.next_order = -1;
    ps.next_row = 0;
    ps.first_tick = 1;
    effects_test::row_start(c, k.first);
    effects_test::row_start(c1, k.second);
    EXPECT_EQ(ps.next_order, k.next_order);
    EXPECT_EQ(ps.next_row, k.next_row);
  }
}

// ---------------------------------------------------------------------------
// Through the sequencer, on built modules

class EffectsSongTest : public PlayerTest {
 protected:
  void start(const tools::Module& m) {
    image = m.build();
    ASSERT_EQ(player_load(kPortSourceDirect, kLongestSlice, image.data(), image.size()), 1u);
    player_start(0);
  }
  void TearDown() override { player_stop(); }

  // Plays `ticks` ticks and lists the rows read.
  std::vector<int> rows_read(unsigned ticks) {
    std::vector<int> rows;
    for (unsigned t = 0; t < ticks; ++t) {
      sequencer_tick();
      if (ps.first_tick) rows.push_back(static_cast<int>(ps.row));
    }
    return rows;
  }

  // The module has two channels: the notes go on channel 0, and channel 1 is free for effects that
  // steer the song. The sample's volume of 48 differs from the volumes the tests write, which
  // shows where a volume came from.
  static tools::Module one_channel(std::uint8_t speed, std::uint32_t rows) {
    tools::Module m;
    m.channels = 2;
    m.speed = speed;
    m.patterns.push_back(tools::Pattern{rows});
    tools::Sample s = tools::Sample::square8(64, 16);
    s.default_volume = 48;
    m.instruments = {tools::Instrument::single(s)};
    return m;
  }

  // The module's bytes are kept in the fixture because player_load gets only a pointer and a size;
  // a local vector would be gone when start() returns.
  std::vector<std::uint8_t> image;
};

// Speed 1 makes one tick per row, so the list of rows is also the list of ticks. Parameter 0 on
// row 4 marks the start and 2 on row 8 asks for two more passes. Row 12 has no mark of its own and
// goes back to row 9, the row after the finished loop; with the old mark it would return to row 4.
TEST_F(EffectsSongTest, PatternLoopPlaysThreeTimesThenALaterLoopReturnsToTheNextRow) {
  tools::Module m = one_channel(1, 16);
  m.patterns[0].put(4, {.channel = 1, .effect = fx::pattern_loop, .param = 0});
  m.patterns[0].put(8, {.channel = 1, .effect = fx::pattern_loop, .param = 2});
  m.patterns[0].put(12, {.channel = 1, .effect = fx::pattern_loop, .param = 1});
  start(m);
  std::vector<int> expected = {0, 1, 2, 3};
  for (int pass = 0; pass < 3; ++pass)
    for (int r = 4; r <= 8; ++r) expected.push_back(r);
  for (int pass = 0; pass < 2; ++pass)
    for (int r = 9; r <= 12; ++r) expected.push_back(r);
  for (int r = 13; r <= 15; ++r) expected.push_back(r);
  expected.push_back(0);  // the song starts again
  EXPECT_EQ(rows_read(static_cast<unsigned>(expected.size())), expected);
}

TEST_F(EffectsSongTest, NoteDelayStrikesAtItsTickWithTheRowsVolume) {
  tools::Module m = one_channel(6, 2);
  m.patterns[0].put(0, {.channel = 0, .note = tools::note("C-4"), .instrument = 1, .volume = vc::set(16),
                        .effect = fx::note_delay, .param = 3});
  m.patterns[0].put(1, {.channel = 0, .note = tools::note("D-4"), .instrument = 1});
  start(m);
  const ChannelState& ch = ps.channels[0];
  // The volume column is not delayed with the note: 16 is there from tick 0, while the channel
  // still has no sample.
  for (int t = 0; t < 3; ++t) {
    sequencer_tick();
    EXPECT_EQ(ch.has_sample, 0) << "tick " << t;
    EXPECT_EQ(ch.volume, 16);
  }
  // Cleared here so that the 0 read after the next tick can only come from the strike.
  ps.channels[0].start_offset = kNoStart;
  sequencer_tick();  // tick 3
  EXPECT_EQ(ch.has_sample, 1);
  EXPECT_EQ(ch.start_offset, 0u);
  EXPECT_EQ(ch.volume, 16);  // not the sample's 48
  EXPECT_EQ(ch.key_on, 1);
  EXPECT_EQ(ch.pitch, 0);
  // The next row's note strikes as any note does, with the sample's volume.
  for (int t = 4; t <= 6; ++t) sequencer_tick();
  EXPECT_EQ(ps.row, 1u);
  EXPECT_EQ(ch.volume, 48);
}

TEST_F(EffectsSongTest, NoteDelayBeyondTheSpeedIsNeverHeard) {
  tools::Module m = one_channel(6, 2);
  m.patterns[0].put(0, {.channel = 0, .note = tools::note("C-4"), .instrument = 1, .effect = fx::note_delay,
                        .param = 6});
  start(m);
  // Twelve ticks cover both rows. The second is empty, so this also shows that a delayed note that
  // missed its row is not struck in the next one.
  for (int t = 0; t < 12; ++t) {
    sequencer_tick();
    EXPECT_EQ(ps.channels[0].has_sample, 0) << "tick " << t;
  }
}

TEST_F(EffectsSongTest, NoteDelayWithoutANoteStrikesTheLastNoteAgain) {
  tools::Module m = one_channel(4, 2);
  m.patterns[0].put(0, {.channel = 0, .note = tools::note("C-5"), .instrument = 1});
  m.patterns[0].put(1, {.channel = 0, .effect = fx::note_delay, .param = 2});
  start(m);
  ChannelState& ch = ps.channels[0];
  for (int t = 0; t < 4; ++t) sequencer_tick();
  // The strike has to set the pitch again from the last note. C-5 is an octave above C-4, whose
  // pitch is 0, so it is 12 * -256 = -3072.
  ch.pitch = 777;  // moved since the strike
  ch.start_offset = kNoStart;
  sequencer_tick();  // row 1, tick 0
  sequencer_tick();
  EXPECT_EQ(ch.start_offset, kNoStart);
  sequencer_tick();  // tick 2
  EXPECT_EQ(ch.start_offset, 0u);
  EXPECT_EQ(ch.pitch, -3072);
}

TEST_F(EffectsSongTest, PatternDelayOfTwoMakesEighteenTicksWithSeventeenSlides) {
  tools::Module m = one_channel(6, 2);
  m.patterns[0].put(0, {.channel = 0, .note = tools::note("C-4"), .instrument = 1, .volume = vc::set(40),
                        .effect = fx::A, .param = 0x01});
  m.patterns[0].put(0, {.channel = 1, .effect = fx::pattern_delay, .param = 2});
  start(m);
  // Two repetitions make 3 * 6 = 18 ticks, and the nineteenth reads row 1. Only the very first
  // tick does not slide: tick 0 of a repetition does, or there would be 15 steps instead of 17.
  // Row 1 has no slide, so the extra tick leaves the volume at 23.
  EXPECT_EQ(rows_read(19), (std::vector<int>{0, 1}));
  EXPECT_EQ(ps.channels[0].volume, 40 - 17);
}

TEST_F(EffectsSongTest, GlobalVolumeSlideIsHeardFromItsChannelOnwards) {
  tools::Module m = one_channel(3, 1);
  m.channels = 3;
  for (std::uint8_t ch = 0; ch < 3; ++ch)
    m.patterns[0].put(0, {.channel = ch, .note = tools::note("C-4"), .instrument = 1, .volume = vc::set(64)});
  // The effect is written into channel 1's existing cell, beside its note. The middle channel has
  // one neighbour on each side, so the test can tell what is scaled before the slide from what is
  // scaled after it.
  m.patterns[0].rows[0][1].effect = fx::H;
  m.patterns[0].rows[0][1].param = 0x08;
  start(m);
  player_set_volume(64);
  // Set after the start, so that it replaces the song's own global volume, and below 64, so that
  // the change by 8 shows clearly in the final volumes: 64 * 24 / 32 = 48.
  ps.global_volume = 32;
  sequencer_tick();  // first tick: no slide
  sequencer_tick();  // later tick: 32 - 8 from channel 1 on
  EXPECT_EQ(ps.global_volume, 24);
  // Final volume 64 * global / 32: channel 0 was scaled before the slide.
  EXPECT_EQ(ps.channels[0].tick_volume, 64);
  EXPECT_EQ(ps.channels[1].tick_volume, 48);
  EXPECT_EQ(ps.channels[2].tick_volume, 48);
}

}  // namespace
