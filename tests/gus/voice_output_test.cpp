// The voice output stage against the card model: the order of writes for a
// struck note, start offsets, volume changes written or ramped, channels
// without a sample, ended samples, retriggers, and no card.
#include <gtest/gtest.h>

#include <vector>

#include "gus/gus_access.h"
#include "gus/voice_output.h"
#include "platform/cpu.h"
#include "platform/gf1.h"
#include "tests/gus/card_log.h"

using namespace gus_test;
using platform::Counts;

namespace {

Counts sample_at(std::uint64_t k) {
  return static_cast<Counts>(static_cast<unsigned __int128>(k) * 14 * platform::kPitHz / platform::Gf1::kClockHz);
}
std::uint64_t samples_before(Counts t) {
  std::uint64_t k = t * 44100 / platform::kPitHz;
  k = k > 2 ? k - 2 : 0;
  while (sample_at(k) < t) ++k;
  return k;
}

// The wait pass reads 0x8D as often as the ramp takes; one read stands for the run.
std::vector<CardWrite> collapse_waits(std::vector<CardWrite> log) {
  std::vector<CardWrite> out;
  for (const CardWrite& x : log)
    if (!(x == b(0x103, 0x8D) && !out.empty() && out.back() == x)) out.push_back(x);
  return out;
}

std::vector<CardWrite> address(std::uint8_t reg, std::uint32_t a) {
  return seq({reg16(reg, static_cast<std::uint16_t>((a >> 7) & 0x1FFF)),
              reg16(static_cast<std::uint8_t>(reg + 1), static_cast<std::uint16_t>((a << 9) & 0xFFFF))});
}
const std::vector<CardWrite> kRampDown = seq({reg8(0x07, 0x04), reg8(0x08, 0xFC), reg8(0x0D, 0x40), {b(0x105, 0x40)}});

class VoiceOutput : public CardTest {
 protected:
  void start(std::uint32_t channels) {
    ps.header.channel_count = channels;
    gus::gus_start();
    std::vector<std::uint8_t> data(0x4000);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>((i * 37) & 0x7F);
    gus::gus_upload(data.data(), static_cast<std::uint32_t>(data.size()));
    machine.clear_port_log();
  }
  // A struck note as the note trigger leaves it.
  player::ChannelState& note(std::uint32_t c, std::uint32_t start, std::uint32_t loop, std::uint32_t end, std::uint8_t mode) {
    player::ChannelState& ch = ps.channels[c];
    ch.has_sample = 1;
    ch.new_sample = 1;
    ch.start_offset = 0;
    ch.sample_start = start;
    ch.loop_start = loop;
    ch.sample_end = end;
    ch.voice_mode = mode;
    ch.gus_frequency = 194;
    ch.gus_volume = 0xE000;
    ch.gus_pan = 7;
    return ch;
  }
  void run_until_ramps_end(std::uint8_t voice) {
    gus::gus_select_voice(voice);
    while (!(gus::gus_read8(0x8D) & 1)) platform::cpu_spin_wait();
  }
};

}  // namespace

TEST_F(VoiceOutput, AStruckNoteOnASoundingChannel) {
  start(1);
  note(0, 0x100, 0x100, 0x1000, 0x08);
  gus::voice_output();
  machine.advance_to(20000);
  gus::gus_select_voice(0);
  ASSERT_EQ(gus::gus_read16(0x89), 0xE000);

  player::ChannelState& ch = note(0, 0x2000, 0x2100, 0x3000, 0x08);
  ch.stop_request = 1;
  ch.gus_pan = 3;
  ch.gus_frequency = 388;
  ch.gus_volume = 0xD000;
  machine.clear_port_log();
  Counts t0 = machine.now();
  gus::voice_output();

  std::vector<CardWrite> expected = seq({
      {b(0x102, 0)}, reg8(0x00, 0x0B), {b(0x105, 0x0B)}, kRampDown,  // stop pass
      {b(0x102, 0), b(0x103, 0x8D)},                                 // wait pass
      {b(0x102, 0)}, address(0x02, 0x2100), address(0x04, 0x3000), address(0x0A, 0x2000),
      {b(0x103, 0x80)}, reg8(0x00, 0x08),                            // start
      {b(0x103, 0x80)}, reg8(0x0C, 3), reg16(0x01, 388),
      {b(0x103, 0x89)}, reg8(0x07, 0x10), reg8(0x08, 0xD0), reg8(0x0D, 0x00), {b(0x105, 0x00)},
  });
  EXPECT_EQ(collapse_waits(card_writes(machine)), expected);

  // The program pass began when the stop ramp (0xE000 to 0x0400, 56 steps) ended.
  std::size_t first_program = 0;
  const auto& log = machine.port_writes();
  for (std::size_t i = 0, selects = 0; i < log.size(); ++i)
    if (log[i].port == kBase + 0x102 && ++selects == 3) first_program = i;
  EXPECT_EQ(log[first_program].time, sample_at(samples_before(t0) + 55) + 1);
  EXPECT_EQ(log.front().time, t0);

  EXPECT_EQ(ch.stop_request, 0);
  EXPECT_EQ(ch.new_sample, 0);
  EXPECT_EQ(ch.start_offset, player::kNoStart);
  // The new note plays from its start and its volume rises from the floor.
  gus::gus_select_voice(0);
  EXPECT_EQ(gus::gus_read8(0x80), 0x08);
  EXPECT_EQ(gus::gus_read16(0x8A), 0x2000 >> 7);
  EXPECT_EQ(gus::gus_read16(0x89), 0x0400);
  run_until_ramps_end(0);
  EXPECT_EQ(gus::gus_read16(0x89), 0xD000);
}

// The wait pass waits for every channel's ramp, also one that the previous
// tick left running on a channel that nothing stops now: a retrigger starts
// its voice only once that ramp has ended.
TEST_F(VoiceOutput, RampsLeftRunningFromThePreviousTickAreWaitedFor) {
  start(2);
  note(0, 0x100, 0x100, 0x1000, 0x08);
  note(1, 0x200, 0x200, 0x1000, 0x08);
  gus::voice_output();  // both volumes ramp up from 0 towards 0xE000
  gus::gus_select_voice(1);
  ASSERT_FALSE(gus::gus_read8(0x8D) & 1);

  ps.channels[1].start_offset = 0;  // a retrigger: no stop request
  machine.clear_port_log();
  const Counts t0 = machine.now();
  gus::voice_output();
  Counts position_written = 0;
  for (const platform::PortWrite& w : machine.port_writes())
    if (w.port == kBase + 0x103 && w.value == 0x0A) position_written = w.time;
  ASSERT_NE(position_written, 0u);
  EXPECT_GT(position_written, t0);
  // Both ramps had reached 0xE000 by then.
  for (std::uint8_t v : {0, 1}) {
    gus::gus_select_voice(v);
    EXPECT_EQ(gus::gus_read16(0x89), 0xE000) << int{v};
  }
}

TEST_F(VoiceOutput, StartOffsetsAreHeldBelowTheEnd) {
  struct Case {
    std::uint32_t offset, position;
  };
  for (const Case& c : {Case{0, 0x1000}, Case{10, 0x100A}, Case{999, 0x13E7}, Case{1000, 0x13E7}, Case{4096, 0x13E7}}) {
    start(1);
    note(0, 0x1000, 0x1000, 0x1000 + 1000, 0x08).start_offset = c.offset;
    gus::voice_output();
    gus::gus_select_voice(0);
    std::uint32_t at = (static_cast<std::uint32_t>(gus::gus_read16(0x8A)) << 7) | (gus::gus_read16(0x8B) >> 9);
    EXPECT_EQ(at, c.position) << "offset " << c.offset;
  }
}

TEST_F(VoiceOutput, VolumeChangesBelow0x1000AreWrittenLargerOnesRamped) {
  struct Case {
    std::uint16_t current, target;
    std::vector<CardWrite> writes;  // after the read of the current volume
    std::uint16_t settled;          // the volume once any ramp has ended
  };
  const Case cases[] = {
      {0xE000, 0xE800, reg16(0x09, 0xE800), 0xE800},
      {0xE000, 0xC000, seq({reg8(0x07, 0xC0), reg8(0x08, 0xE0), reg8(0x0D, 0x40), {b(0x105, 0x40)}}), 0xC000},
      {0xE000, 0x0000, seq({reg8(0x07, 0x10), reg8(0x08, 0xE0), reg8(0x0D, 0x40), {b(0x105, 0x40)}}), 0x1000},
      // A difference of exactly 0x1000 is ramped, to the bound 0x1000 again: the volume stays.
      {0x1000, 0x0000, seq({reg8(0x07, 0x10), reg8(0x08, 0x10), reg8(0x0D, 0x40), {b(0x105, 0x40)}}), 0x1000},
      {0x0800, 0x0000, reg16(0x09, 0x0000), 0x0000},
      {0x0400, 0xFFFF, seq({reg8(0x07, 0x10), reg8(0x08, 0xFC), reg8(0x0D, 0x00), {b(0x105, 0x00)}}), 0xFC00},
      {0x2000, 0x2000, {}, 0x2000},
  };
  start(1);
  for (const Case& c : cases) {
    gus::gus_select_voice(0);
    gus::gus_write16(0x09, c.current);
    machine.clear_port_log();
    gus::voice_ramp_to(c.target);
    EXPECT_EQ(card_writes(machine), seq({{b(0x103, 0x89)}, c.writes})) << c.current << " to " << c.target;
    run_until_ramps_end(0);
    EXPECT_EQ(gus::gus_read16(0x89), c.settled) << c.current << " to " << c.target;
  }
}

TEST_F(VoiceOutput, AChannelWithoutASampleIsOnlyRampedDown) {
  start(2);
  player::ChannelState& ch = ps.channels[0];
  ch.stop_request = 1;
  ch.new_sample = 1;
  ch.start_offset = 5;
  for (int tick = 0; tick < 2; ++tick) {
    machine.clear_port_log();
    gus::voice_output();
    EXPECT_EQ(collapse_waits(card_writes(machine)),
              seq({{b(0x102, 0), b(0x103, 0x8D), b(0x102, 1), b(0x103, 0x8D)}, {b(0x102, 0)}, kRampDown, {b(0x102, 1)}, kRampDown}))
        << "tick " << tick;
    EXPECT_EQ(ch.stop_request, 1);  // cleared only for channels with a sample
    EXPECT_EQ(ch.new_sample, 0);
    EXPECT_EQ(ch.start_offset, player::kNoStart);
  }
}

TEST_F(VoiceOutput, ASampleThatPlayedToItsEndGetsOnlyARampDown) {
  start(1);
  note(0, 0x100, 0x100, 0x140, 0x00);  // 64 points without loop
  gus::voice_output();
  machine.advance_to(platform::kPitHz / 20);
  machine.clear_port_log();
  gus::voice_output();
  EXPECT_EQ(collapse_waits(card_writes(machine)), seq({{b(0x102, 0), b(0x103, 0x8D), b(0x102, 0), b(0x103, 0x80)}, kRampDown}));
  run_until_ramps_end(0);
  EXPECT_EQ(gus::gus_read16(0x89), 0x0400);
}

TEST_F(VoiceOutput, ARetriggerRestartsTheVoiceWithoutAStopRampKeepingItsDirection) {
  start(1);
  player::ChannelState& ch = note(0, 0x100, 0x100, 0x110, 0x18);  // a short bidirectional loop
  ch.gus_frequency = 4096;
  gus::voice_output();
  // Play on until the volume has risen and the voice moves backwards.
  run_until_ramps_end(0);
  while (!(gus::gus_read8(0x80) & 0x40)) machine.advance_to(machine.now() + 10);
  ch.start_offset = 0;
  machine.clear_port_log();
  gus::voice_output();
  EXPECT_EQ(collapse_waits(card_writes(machine)),
            seq({{b(0x102, 0), b(0x103, 0x8D), b(0x102, 0)}, address(0x0A, 0x100), {b(0x103, 0x80)}, reg8(0x00, 0x58),
                 {b(0x103, 0x80)}, reg8(0x0C, 7), reg16(0x01, 4096), {b(0x103, 0x89)}}));
}

TEST_F(VoiceOutput, NothingIsWrittenWithoutACard) {
  start(1);
  player::ChannelState& ch = note(0, 0x100, 0x100, 0x1000, 0x08);
  ch.stop_request = 1;
  ch.start_offset = 7;
  ps.gus_port = 0;
  machine.clear_port_log();
  gus::voice_output();
  EXPECT_TRUE(machine.port_writes().empty());
  EXPECT_EQ(ch.stop_request, 1);
  EXPECT_EQ(ch.new_sample, 1);
  EXPECT_EQ(ch.start_offset, 7u);
}
