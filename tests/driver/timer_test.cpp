// The timer interrupt scheduler on the emulated PIT and interrupt vector
// table: where ticks fall, the previous handler's calls, the clock, dropped
// ticks, tempo changes, and the restore.
#include <gtest/gtest.h>

#include <vector>

#include "driver/driver.h"
#include "driver/timer.h"
#include "platform/cpu.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "platform/pit.h"
#include "platform/ports.h"
#include "player/player.h"
#include "tools/writers/mxm_builder.h"
#include "libvrede/player_run.h"

using platform::Counts;
using player::player_state;

namespace {

std::vector<Counts> g_ticks;     // start times of the ticks' work
std::vector<Counts> g_previous;  // times at which the previous handler ran
Counts g_busy_until = 0;         // makes one tick's work last this long

void previous_handler() {
  g_previous.push_back(platform::machine().now());
  platform::outp(0x20, 0x20);
}

void observer(bool done) {
  if (!done) {
    g_ticks.push_back(platform::machine().now());
    return;
  }
  // Work that outlasts the tick period: the clock runs on with interrupts
  // enabled, as inside the real tick work, up to a host event at its end
  // (a spin-wait moves time on to the next event, and no device has one then).
  if (g_busy_until) platform::machine().schedule(g_busy_until, [] {});
  while (platform::machine().now() < g_busy_until) platform::cpu_spin_wait();
  g_busy_until = 0;
}

std::vector<std::uint8_t> silent_module(std::uint8_t tempo, std::vector<tools::Cell> row0 = {}) {
  tools::Module m;
  m.channels = 2;
  m.tempo = tempo;
  m.speed = 3;
  tools::Pattern p{16};
  for (const auto& cell : row0) p.put(0, cell);
  m.patterns.push_back(p);
  return m.build();
}

class Timer : public ::testing::Test {
 protected:
  Timer() {
    player::player_reset_state();
    g_ticks.clear();
    g_previous.clear();
    g_busy_until = 0;
    platform::dos_set_vector(8, platform::dos_code_pointer(previous_handler));
    driver::timer_set_tick_observer(observer);
  }
  ~Timer() override { driver::timer_set_tick_observer(nullptr); }

  void start(std::vector<std::uint8_t> module, std::uint32_t longest_slice = player::kLongestSlice) {
    image = std::move(module);
    ASSERT_EQ(driver::player_load(player::kPortSourceDirect, longest_slice, image.data(), image.size()), 1u);
    driver::player_start(0);
  }

  platform::MachineConfig config() {
    platform::MachineConfig c;
    c.card = false;
    c.echo_console = false;
    return c;
  }
  platform::Machine machine{config()};
  std::vector<std::uint8_t> image;
};

}  // namespace

TEST_F(Timer, Tempo125TicksEveryPeriodAndThePreviousHandlerKeepsItsRate) {
  start(silent_module(125));
  EXPECT_EQ(player_state.timer_period, 23868u);
  machine.advance_to(65536 + 11 * 23868);  // through interrupt 12
  ASSERT_EQ(g_ticks.size(), 12u);
  for (std::size_t i = 0; i < g_ticks.size(); ++i) EXPECT_EQ(g_ticks[i], 65536 + i * 23868) << i;
  std::vector<Counts> expected;
  for (int interrupt : {1, 4, 7, 10, 12}) expected.push_back(65536 + (interrupt - 1) * 23868);
  EXPECT_EQ(g_previous, expected);
}

TEST_F(Timer, Tempo32SplitsEachTickIntoSlices) {
  start(silent_module(32));
  EXPECT_EQ(player_state.timer_period, 93237u);
  // Interrupts: the first after 65536, then slices of 65536 and 27701 in turn.
  std::vector<Counts> interrupts = {65536};
  for (int i = 0; interrupts.size() < 12; ++i) interrupts.push_back(interrupts.back() + (i % 2 == 0 ? 65536 : 27701));
  machine.advance_to(interrupts.back());
  std::vector<Counts> ticks, previous;
  for (int i : {1, 3, 5, 7, 9, 11}) ticks.push_back(interrupts[i - 1]);
  for (int i : {1, 2, 4, 6, 7, 8, 10, 11, 12}) previous.push_back(interrupts[i - 1]);
  EXPECT_EQ(g_ticks, ticks);
  EXPECT_EQ(g_previous, previous);
}

// A tick that is a whole number of longest slices takes exactly that many:
// the last slice is the one at which the remaining period equals the
// longest slice, not one of no length after it.
TEST_F(Timer, ATickOfWholeSlicesTakesExactlyThatMany) {
  for (const std::uint32_t slices : {1u, 2u, 3u}) {
    SCOPED_TRACE(slices);
    g_ticks.clear();
    start(silent_module(125), 23868 / slices);  // 23868 is 2 x 2 x 3 x 3 x 663
    machine.clear_port_log();
    machine.log_port_writes(true);
    const Counts begun = machine.now();
    machine.advance_to(begun + 65536 + 4 * 23868);
    ASSERT_EQ(g_ticks.size(), 5u);
    for (std::size_t i = 0; i < g_ticks.size(); ++i) EXPECT_EQ(g_ticks[i], begun + 65536 + i * 23868) << i;
    // The PIT counts written at the interrupts: every slice is P / slices.
    std::vector<std::uint32_t> counts;
    const auto& log = machine.port_writes();
    for (std::size_t i = 0; i + 2 < log.size(); ++i)
      if (log[i].port == 0x43 && log[i].value == 0x34 && log[i + 1].port == 0x40 && log[i + 2].port == 0x40)
        counts.push_back(static_cast<std::uint32_t>(log[i + 1].value | (log[i + 2].value << 8)));
    ASSERT_EQ(counts.size(), 1 + 4 * slices);  // every interrupt up to tick 5
    for (std::size_t i = 0; i < counts.size(); ++i) EXPECT_EQ(counts[i], 23868 / slices) << i;
    driver::player_stop();
    machine.log_port_writes(false);
  }
}

// The end of interrupt goes out after the previous handler has returned,
// also when port accesses take time.
TEST(TimerEndOfInterrupt, ComesAfterThePreviousHandlerReturns) {
  platform::MachineConfig c;
  c.card = false;
  c.echo_console = false;
  c.port_cost = 1;
  platform::Machine machine{c};
  player::player_reset_state();
  platform::dos_set_vector(8, platform::dos_code_pointer([] {
    platform::outp(0x80, 0xAA);  // marks the previous handler's run in the log
    platform::outp(0x20, 0x20);
  }));
  std::vector<std::uint8_t> image = silent_module(125);
  ASSERT_EQ(driver::player_load(player::kPortSourceDirect, player::kLongestSlice, image.data(), image.size()), 1u);
  machine.log_port_writes(true);
  driver::player_start(0);
  machine.advance_to(machine.now() + 65536 + 10);  // the first interrupt, which chains
  std::vector<std::pair<std::uint16_t, std::uint16_t>> order;
  for (const platform::PortWrite& w : machine.port_writes())
    if (w.port == 0x80 || w.port == 0x20 || (w.port == 0x43 && w.value == 0x34)) order.emplace_back(w.port, w.value);
  const std::vector<std::pair<std::uint16_t, std::uint16_t>> expected = {
      {0x43, 0x34},                              // the install's slice
      {0x80, 0xAA}, {0x20, 0x20}, {0x20, 0x20},  // the previous handler with its own end of interrupt, then ours
      {0x43, 0x34}};                             // the next slice
  EXPECT_EQ(order, expected);
  driver::player_stop();
}

// What a tick computes reaches the card at the next tick: the voice output
// stage runs before the sequencer, so the note read at tick 1 starts its
// voice at tick 2.
TEST(TimerHeardTick, ARowReadAtOneTickIsHeardAtTheNext) {
  platform::MachineConfig c;
  c.card = true;
  c.echo_console = false;
  platform::Machine machine{c};
  player::player_reset_state();
  tools::Module m;
  m.channels = 1;
  m.speed = 6;
  m.patterns = {tools::Pattern{4}};
  m.patterns[0].put(0, {.channel = 0, .note = tools::note("C-4"), .instrument = 1});
  m.instruments = {tools::Instrument::single(tools::Sample::square8(64, 8))};
  std::vector<std::uint8_t> image = m.build();
  ASSERT_EQ(driver::player_load(player::kPortSourceDirect | 0x240, player::kLongestSlice, image.data(), image.size()), 1u);
  machine.log_port_writes(true);
  const Counts begun = machine.now();
  driver::player_start(0);
  machine.advance_to(begun + 65536 + 2 * 23868 - 1);  // ticks 1 and 2
  // The voice's position is written (register 0x0A selected) only to start a note.
  std::vector<Counts> starts;
  for (const platform::PortWrite& w : machine.port_writes())
    if (w.port == 0x240 + 0x103 && w.value == 0x0A) starts.push_back(w.time);
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_GE(starts[0], begun + 65536 + 23868);
  driver::player_stop();
}

TEST_F(Timer, ClockReadsZeroAtTheSecondTick) {
  start(silent_module(125));
  machine.advance_to(65536 + 23868);  // interrupt 2
  EXPECT_EQ(player::player_get_clock(), 0u);
  machine.advance_to(65536 + 23868 + 100);
  EXPECT_EQ(player::player_get_clock(), 100u);
  machine.advance_to(65536 + 2 * 23868);  // interrupt 3
  EXPECT_EQ(player::player_get_clock(), 23868u);
}

TEST_F(Timer, ATickThatOverrunsItsPeriodDropsTheNextOne) {
  start(silent_module(125));
  machine.advance_to(65536 + 23868 - 1);  // after tick 1
  g_busy_until = 65536 + 2 * 23868 + 500;  // tick 2's work runs past tick 3's time
  machine.advance_to(65536 + 5 * 23868);
  std::vector<Counts> expected;
  for (int tick : {1, 2, 4, 5, 6}) expected.push_back(65536 + (tick - 1) * 23868);
  EXPECT_EQ(g_ticks, expected);
  // The previous handler's rate is undisturbed.
  std::vector<Counts> previous;
  for (int interrupt : {1, 4}) previous.push_back(65536 + (interrupt - 1) * 23868);
  EXPECT_EQ(g_previous, previous);
}

TEST_F(Timer, TempoChangeTakesEffectOneTickLater) {
  // F 0x40 in row 0: tempo 64, 46618 counts a tick, read at the first tick.
  start(silent_module(125, {{.channel = 0, .effect = tools::effect::F, .param = 0x40}}));
  machine.advance_to(65536 + 23868 + 2 * 46618);
  std::vector<Counts> expected = {65536, 65536 + 23868, 65536 + 23868 + 46618, 65536 + 23868 + 2 * 46618};
  EXPECT_EQ(g_ticks, expected);
}

TEST_F(Timer, StopGivesBackTheVectorAndTheStandardRate) {
  platform::FarPointer previous = platform::dos_get_vector(8);
  start(silent_module(125));
  machine.advance_to(100000);
  EXPECT_NE(platform::dos_get_vector(8), previous);
  driver::player_stop();
  EXPECT_EQ(platform::dos_get_vector(8), previous);
  EXPECT_EQ(machine.pit().reload(), 65536u);
  std::size_t before = g_previous.size();
  machine.advance_to(machine.now() + 65536 * 3);
  EXPECT_EQ(g_previous.size(), before + 3);
}

// A whole song: sync values arrive at the times the tick arithmetic predicts.
TEST(TimerSong, SyncValuesArriveWhenTheTickArithmeticSaysSo) {
  using namespace tools;
  Module m;
  m.channels = 2;
  m.speed = 3;
  m.tempo = 125;
  Pattern p{12};
  p.put(0, {.channel = 1, .effect = effect::S, .param = 1});
  p.put(4, {.channel = 0, .effect = effect::F, .param = 4});  // speed 4 from row 4
  p.put(4, {.channel = 1, .effect = effect::S, .param = 2});
  p.put(6, {.channel = 0, .effect = effect::F, .param = 80});  // tempo 80: 37294 counts a tick
  p.put(8, {.channel = 1, .effect = effect::S, .param = 3});
  m.patterns.push_back(p);

  std::vector<std::pair<Counts, int>> syncs;
  int last = 0;
  vrede::PlayerRun run;
  run.max_ticks = 40;
  ASSERT_EQ(vrede::run_player(m.build(), run, [&](Counts t) {
    if (player_state.sync_value != last) syncs.push_back({t, last = player_state.sync_value});
    return true;
  }), "");

  const Counts p125 = 23868, p80 = 2983615 / 80;
  auto tick_time = [&](Counts k) {  // tick k (1-based); the tempo changes at tick 21, used from tick 23
    return k <= 22 ? 65536 + (k - 1) * p125 : 65536 + 21 * p125 + (k - 22) * p80;
  };
  // Row 0 at tick 1; rows 1..4 at speed 3 (row 4 at tick 13); then speed 4.
  std::vector<std::pair<Counts, int>> expected = {{tick_time(1), 1}, {tick_time(13), 2}, {tick_time(29), 3}};
  EXPECT_EQ(syncs, expected);
}
