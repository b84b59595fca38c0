// The sequencer tick, driven call by call after player_load and player_start
// on a machine without a card. Every row of the test song strikes a note on
// channel 0 that names its pattern and row, so the channel's last note shows
// which row was read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/driver.h"
#include "player/mxm_format.h"
#include "player/player.h"
#include "player/sequencer.h"
#include "player/tables.h"
#include "tests/support/effects_instrument.h"
#include "tests/support/player_fixture.h"
#include "tools/writers/mxm_builder.h"

namespace {

using namespace player;
using namespace driver;
using player_test::PlayerTest;
namespace fx = tools::effect;

// The note that row r of pattern p strikes on channel 0.
std::uint8_t row_note(unsigned pattern, unsigned row) { return static_cast<std::uint8_t>(1 + 16 * pattern + row); }

// Patterns 0, 1, 2 of 4, 5 and 2 rows; orders 0, 1, 2; restart at order 1.
tools::Module song(std::uint8_t speed = 6) {
  tools::Module m;
  m.channels = 3;
  m.speed = speed;
  m.orders = {0, 1, 2};
  m.restart = 1;
  // Each pattern has fewer than 16 rows, so no two rows share a note in row_note: pattern 0
  // strikes 1 to 4, pattern 1 strikes 17 to 21 and pattern 2 strikes 33 and 34. A longer pattern
  // would make the note ambiguous.
  const unsigned rows[] = {4, 5, 2};
  for (unsigned p = 0; p < 3; ++p) {
    tools::Pattern pattern{rows[p]};
    for (unsigned r = 0; r < rows[p]; ++r) pattern.put(r, {.channel = 0, .note = row_note(p, r), .instrument = 1});
    m.patterns.push_back(pattern);
  }
  m.instruments = {tools::Instrument::single(tools::Sample::square8(32, 8))};
  return m;
}

// Position and note are compared together: the position shows where the sequencer says it is, the
// note shows which packed row it really read.
struct RowRead {
  std::uint32_t order, row;
  std::uint8_t note;
  bool operator==(const RowRead&) const = default;
};

// gtest prints mismatches through this operator. The note is widened to int because a std::uint8_t
// would be streamed as a character.
std::ostream& operator<<(std::ostream& os, const RowRead& r) {
  return os << "{order " << r.order << ", row " << r.row << ", note " << int{r.note} << "}";
}

class SequencerTest : public PlayerTest {
 protected:
  void start(const tools::Module& m, std::uint32_t order = 0) {
    image = m.build();
    // A failed ASSERT leaves only this helper, so player_start is skipped but the test body goes
    // on.
    ASSERT_EQ(player_load(kPortSourceDirect, kLongestSlice, image.data(), image.size()), 1u);
    player_start(order);
  }
  void TearDown() override { player_stop(); }

  // Runs `ticks` sequencer ticks and lists the rows read on them.
  std::vector<RowRead> run(unsigned ticks) {
    std::vector<RowRead> rows;
    for (unsigned t = 0; t < ticks; ++t) {
      sequencer_tick();
      // first_tick is set only on a tick that reads a row, so the repeats of a pattern delay add
      // nothing to the list. Calls to run continue from wherever the last one stopped.
      if (ps.first_tick) rows.push_back({ps.order, ps.row, ps.channels[0].last_note});
    }
    return rows;
  }

  // Channels keep instrument_data pointers into the loaded image, so it has to live as long as the
  // fixture and not just for the call to start.
  std::vector<std::uint8_t> image;
};

TEST_F(SequencerTest, SpeedSixReadsARowEverySixthCallStartingAtTheFirst) {
  start(song(6));
  // player_start leaves the tick counter at speed - 1, here 5, and next_order at the start order.
  // The first call therefore wraps the counter to 0 and reads a row at once.
  sequencer_tick();
  EXPECT_EQ(ps.first_tick, 1);
  EXPECT_EQ(ps.tick, 0);
  EXPECT_EQ(ps.order, 0u);
  EXPECT_EQ(ps.row, 0u);
  // -1 means that no jump is pending; the tick has used up the request that player_start left.
  EXPECT_EQ(ps.next_order, -1);
  EXPECT_EQ(ps.pattern_rows, 4u);
  EXPECT_EQ(ps.channels[0].last_note, row_note(0, 0));
  for (int t = 1; t < 6; ++t) {
    sequencer_tick();
    EXPECT_EQ(ps.first_tick, 0) << t;
    EXPECT_EQ(ps.tick, t);
  }
  sequencer_tick();
  EXPECT_EQ(ps.first_tick, 1);
  EXPECT_EQ(ps.row, 1u);
  EXPECT_EQ(ps.channels[0].last_note, row_note(0, 1));
}

TEST_F(SequencerTest, SpeedOneReadsARowOnEveryCallAndLoopsAtTheRestart) {
  start(song(1));
  // Orders 0, 1, 2, then the restart position, order 1.
  std::vector<RowRead> expected;
  for (unsigned r = 0; r < 4; ++r) expected.push_back({0, r, row_note(0, r)});
  for (unsigned r = 0; r < 5; ++r) expected.push_back({1, r, row_note(1, r)});
  for (unsigned r = 0; r < 2; ++r) expected.push_back({2, r, row_note(2, r)});
  expected.push_back({1, 0, row_note(1, 0)});
  EXPECT_EQ(run(12), expected);
}

TEST_F(SequencerTest, RestartAfterTheLastOrderClearsTheLoopCounters) {
  start(song(1));
  // At speed 1 a tick is a row: four rows of order 0, five of order 1 and one of order 2 make ten.
  run(10);  // up to order 2, row 0
  ASSERT_EQ(ps.order, 2u);
  // The counters are planted in all channels, also those beyond the song's three, to show how far
  // the clearing reaches.
  for (auto& ch : ps.channels) {
    ch.loop_count = 2;
    ch.loop_row = 1;
  }
  run(1);
  EXPECT_EQ(ps.row, 1u);
  EXPECT_EQ(ps.channels[0].loop_count, 2);  // no order change yet
  EXPECT_EQ(run(1), (std::vector<RowRead>{{1, 0, row_note(1, 0)}}));
  for (unsigned c = 0; c < 3; ++c) {
    EXPECT_EQ(ps.channels[c].loop_count, 0) << c;
    EXPECT_EQ(ps.channels[c].loop_row, 0) << c;
  }
  EXPECT_EQ(ps.channels[3].loop_count, 2);  // channels not in use stay untouched
}

TEST_F(SequencerTest, JumpWithinTheSameOrderKeepsTheLoopCounters) {
  start(song(1));
  run(3);  // order 0, rows 0..2
  ps.channels[1].loop_count = 1;
  ps.channels[1].loop_row = 1;
  // Without this request the next row would be 3. The target equals the current order, so it does
  // not count as an order change and the counters must survive.
  ps.next_order = 0;  // as a pattern loop sets it
  ps.next_row = 1;
  EXPECT_EQ(run(1), (std::vector<RowRead>{{0, 1, row_note(0, 1)}}));
  EXPECT_EQ(ps.channels[1].loop_count, 1);
  EXPECT_EQ(ps.channels[1].loop_row, 1);
}

TEST_F(SequencerTest, JumpToARowInsideTheTargetPattern) {
  start(song(1));
  run(1);
  ps.next_order = 1;
  ps.next_row = 3;
  // Row 4 is the last of pattern 1, so after the jump the song runs on normally into order 2.
  EXPECT_EQ(run(3), (std::vector<RowRead>{{1, 3, row_note(1, 3)}, {1, 4, row_note(1, 4)}, {2, 0, row_note(2, 0)}}));
}

TEST_F(SequencerTest, JumpToARowPastTheTargetPatternBeginsItAtRowZero) {
  start(song(1));
  run(1);
  ps.next_order = 2;  // two rows
  // Row 2 is the first one past a pattern with rows 0 and 1, the tightest case; 200 below is far
  // outside.
  ps.next_row = 2;
  EXPECT_EQ(run(2), (std::vector<RowRead>{{2, 0, row_note(2, 0)}, {2, 1, row_note(2, 1)}}));
  ps.next_order = 0;
  ps.next_row = 200;
  EXPECT_EQ(run(1), (std::vector<RowRead>{{0, 0, row_note(0, 0)}}));
}

TEST_F(SequencerTest, JumpPastTheSongGoesToTheRestartPosition) {
  start(song(1));
  run(1);
  ps.next_order = 200;
  EXPECT_EQ(run(1), (std::vector<RowRead>{{1, 0, row_note(1, 0)}}));
}

TEST_F(SequencerTest, StartOrderPastTheSongShowsUntilTheFirstTick) {
  start(song(1), 7);
  // The position holds the order in the high byte and the row in the low byte. player_start takes
  // the order as given, and the first tick replaces it with the restart order.
  EXPECT_EQ(player_get_position(), 0x0700);
  EXPECT_EQ(run(1), (std::vector<RowRead>{{1, 0, row_note(1, 0)}}));
}

TEST_F(SequencerTest, PatternDelayRepeatsTheRowWithoutReadingItAgain) {
  start(song(6));
  sequencer_tick();
  ps.pattern_delay = 2;  // as EE 2 sets it at the row start
  // Clears the request raised by the note of row 0, so that a second strike during the delay would
  // show.
  ps.channels[0].stop_request = 0;
  unsigned first_ticks = 1;
  // A delay of 2 makes the row last (1 + 2) * 6 = 18 ticks. One has run, these are the other 17,
  // and the 19th reads row 1.
  for (int t = 1; t < 18; ++t) {
    sequencer_tick();
    first_ticks += ps.first_tick;
    EXPECT_EQ(ps.row, 0u) << t;
  }
  EXPECT_EQ(first_ticks, 1u);
  EXPECT_EQ(ps.channels[0].stop_request, 0);  // the note was not struck again
  EXPECT_EQ(ps.tick, 5);
  EXPECT_EQ(run(1), (std::vector<RowRead>{{0, 1, row_note(0, 1)}}));
}

TEST_F(SequencerTest, ResetsWorkingValuesAndConvertsEveryChannelInUse) {
  start(song(6));
  // The card's playback rate depends on its number of active voices, so the count is fixed to make
  // the expected frequency word definite.
  ps.active_voices = 14;
  // The song has no cells on channel 2, so only the conversion at the end of the tick can touch
  // it. The tick values of 1 are wrong on purpose and must be overwritten.
  ChannelState& idle = ps.channels[2];
  idle.volume = 64;
  idle.panning = 255;
  // Pitch falls by 256 for each semitone up, so -3072 is twelve semitones above C-4.
  idle.pitch = -3072;
  idle.tick_volume = 1;
  idle.tick_panning = 1;
  idle.tick_pitch = 1;
  sequencer_tick();
  EXPECT_EQ(idle.tick_volume, 64);
  EXPECT_EQ(idle.tick_panning, 255);
  EXPECT_EQ(idle.tick_pitch, -3072);
  EXPECT_EQ(idle.gus_volume, 0xE000);  // no instrument data: 64 looked up unscaled
  EXPECT_EQ(idle.gus_pan, 15);
  EXPECT_EQ(idle.gus_frequency, 388);
  EXPECT_EQ(ps.channels[3].gus_frequency, 0);  // not in use
}

// The card values of a tick are those of the instrument stage's result on
// that tick: an envelope at a quarter is heard at once, not one tick late.
TEST_F(SequencerTest, CardValuesFollowTheInstrumentStageOfTheSameTick) {
  start(song(6));
  ps.active_voices = 14;
  const effects_test::InstrumentRecord record{
      effects_test::instrument_with(tools::Envelope::constant(16), tools::Envelope::constant(32))};
  ChannelState& ch = ps.channels[2];
  ch.instrument_data = record.data();
  ch.volume = 32;
  ch.panning = 128;
  ch.pitch = -3072;
  ch.key_on = 1;
  // 32768 is the value a fresh key-on sets, so no fadeout mixes into the envelope's effect.
  ch.fadeout_volume = 32768;
  sequencer_tick();
  // One copy repeats the conversion from the tick values the tick left behind and must agree with
  // it. The other puts the raw channel volume back first, which proves that a conversion made
  // before the instrument stage would give a different card volume.
  ChannelState again = ch, unscaled = ch;
  channel_output_values(again);
  unscaled.tick_volume = ch.volume;
  channel_output_values(unscaled);
  EXPECT_EQ(ch.tick_volume, 16);
  EXPECT_EQ(ch.gus_volume, again.gus_volume);
  EXPECT_NE(ch.gus_volume, unscaled.gus_volume);
  // The record is a local and is gone before TearDown runs, so the global channel state must not
  // keep pointing at it.
  ch.instrument_data = nullptr;
}

// --- With the effect engine ----------------------------------------------

// Adds cells to the song's patterns.
tools::Module with(tools::Module m, unsigned pattern, unsigned row, const tools::Cell& cell) {
  // put throws when a channel already has a cell in that row. Channel 0 holds a note in every row
  // of the song, so added effects go on channels 1 and 2.
  m.patterns[pattern].put(row, cell);
  return m;
}

TEST_F(SequencerTest, EffectDelaysTheRowAndRunsTheRowStartOnce) {
  start(with(song(6), 0, 0, {.channel = 1, .effect = fx::pattern_delay, .param = 2}));
  std::vector<RowRead> rows = run(18);
  EXPECT_EQ(rows, (std::vector<RowRead>{{0, 0, row_note(0, 0)}}));
  EXPECT_EQ(run(1), (std::vector<RowRead>{{0, 1, row_note(0, 1)}}));
}

TEST_F(SequencerTest, TwoPositionJumpsInOneRowTheHigherChannelWins) {
  tools::Module m = with(song(1), 0, 0, {.channel = 1, .effect = fx::position_jump, .param = 2});
  m = with(m, 0, 0, {.channel = 2, .effect = fx::position_jump, .param = 1});
  start(m);
  // Order 1 at row 0 proves that a jump was taken, since plain playing would give row 1 of order
  // 0, and that channel 2's request replaced channel 1's.
  EXPECT_EQ(run(2), (std::vector<RowRead>{{0, 0, row_note(0, 0)}, {1, 0, row_note(1, 0)}}));
}

TEST_F(SequencerTest, PatternBreakToRowThree) {
  start(with(song(1), 0, 1, {.channel = 2, .effect = fx::pattern_break, .param = 0x03}));
  // The row with the break is still played; the break acts when the next row is due.
  EXPECT_EQ(run(3), (std::vector<RowRead>{{0, 0, row_note(0, 0)}, {0, 1, row_note(0, 1)}, {1, 3, row_note(1, 3)}}));
  EXPECT_EQ(ps.row, 3u);
}

TEST_F(SequencerTest, PatternBreakPastTheRowCountBeginsAtRowZero) {
  // Order 1 plays pattern 1 of five rows; a break to row 0x15 = 15.
  start(with(song(1), 0, 0, {.channel = 1, .effect = fx::pattern_break, .param = 0x15}));
  EXPECT_EQ(run(2), (std::vector<RowRead>{{0, 0, row_note(0, 0)}, {1, 0, row_note(1, 0)}}));
}

TEST_F(SequencerTest, PatternLoopPlaysTheBodyAgainAndKeepsItsCounter) {
  // Parameter 0 marks row 1 as the loop start, and parameter 1 on row 2 asks for one repeat.
  tools::Module m = with(song(1), 1, 1, {.channel = 1, .effect = fx::pattern_loop, .param = 0});
  m = with(m, 1, 2, {.channel = 1, .effect = fx::pattern_loop, .param = 1});
  start(m, 1);
  // The second visit to row 2 finds the repeat used up and goes on to row 3. If the jump back
  // cleared the counter, as a change of order does, the loop would never end.
  EXPECT_EQ(run(6), (std::vector<RowRead>{{1, 0, row_note(1, 0)},
                                          {1, 1, row_note(1, 1)},
                                          {1, 2, row_note(1, 2)},
                                          {1, 1, row_note(1, 1)},
                                          {1, 2, row_note(1, 2)},
                                          {1, 3, row_note(1, 3)}}));
}

TEST_F(SequencerTest, ChannelWithoutAnEntryHasNoEffectNorVolumeCommand) {
  tools::Module m = with(song(6), 0, 0, {.channel = 1, .volume = tools::volcol::slide_down(2), .effect = fx::A, .param = 0x01});
  start(m);
  ChannelState& ch = ps.channels[1];
  // Channel 1 gets no note or instrument, so nothing resets this volume to a sample default.
  ch.volume = 40;
  run(1);
  EXPECT_EQ(ch.effect, fx::A);
  EXPECT_EQ(ch.volume_command, 6);
  run(5);
  EXPECT_EQ(ch.volume, 40 - 5 * 2 - 5 * 1);  // both slides on the five later ticks
  // Had the commands of row 0 stayed in force, the five later ticks would have taken the volume
  // from 25 down to 10.
  run(6);                                       // row 1: no entry for channel 1
  EXPECT_EQ(ch.effect, kEffectNone);
  EXPECT_EQ(ch.volume_command, 0);
  EXPECT_EQ(ch.volume, 25);
}

TEST_F(SequencerTest, EntryWithoutCellsAndEffectNumbersFromFiftyTwo) {
  tools::Module m = with(song(6), 0, 0, {.channel = 2});
  // The parameter is not zero, so the effect is dropped because of its number and not by the rule
  // for effect 0 with parameter 0.
  m = with(m, 0, 1, {.channel = 1, .note = tools::note("C-5"), .instrument = 1, .volume = tools::volcol::set(20),
                     .effect = 52, .param = 0x33});
  start(m);
  run(1);
  EXPECT_EQ(ps.channels[2].effect, kEffectNone);  // effect 0 with parameter 0 is no effect
  EXPECT_EQ(ps.channels[2].volume_command, 0);
  // Five ticks finish row 0 and the sixth reads row 1.
  run(6);
  ChannelState& ch = ps.channels[1];
  EXPECT_EQ(ch.effect, kEffectNone);
  EXPECT_EQ(ch.last_note, tools::note("C-5"));  // the note and the volume still act
  EXPECT_EQ(ch.volume, 20);
}

TEST_F(SequencerTest, SpeedEffectActsFromTheNextRow) {
  start(with(song(6), 0, 0, {.channel = 1, .effect = fx::F, .param = 2}));
  // Rows are read on calls 1, 3 and 5, so row 0 itself already lasts two ticks: the new speed
  // counts from the tick after the one that set it.
  const std::vector<RowRead> rows = run(5);
  EXPECT_EQ(rows, (std::vector<RowRead>{{0, 0, row_note(0, 0)}, {0, 1, row_note(0, 1)}, {0, 2, row_note(0, 2)}}));
}

// --- Under the timer ----------------------------------------------------

TEST_F(SequencerTest, TheFirstTickComesOneLongSliceAfterTheStart) {
  const platform::Counts t0 = machine.now();
  // From here the timer interrupt installed by player_start makes the ticks as the machine's time
  // advances; the test never calls sequencer_tick.
  start(song(6));
  machine.advance_to(t0 + 65535);
  EXPECT_EQ(ps.channels[0].last_note, 0);
  machine.advance_to(t0 + 65536);
  EXPECT_EQ(ps.channels[0].last_note, row_note(0, 0));
  EXPECT_EQ(ps.first_tick, 1);
  // After the long first slice the ticks come 23868 counts apart, and the sixth of them starts row
  // 1 at speed 6.
  machine.advance_to(t0 + 65536 + 6 * 23868);
  EXPECT_EQ(ps.row, 1u);
}

}  // namespace
