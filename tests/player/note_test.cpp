// The note trigger on modules made by the MXM builder, driven by setting the
// event cells and calling it directly, as the sequencer does.
#include <gtest/gtest.h>

#include <vector>

#include "driver/driver.h"
#include "player/mxm_format.h"
#include "player/note.h"
#include "player/player.h"
#include "player/sequencer.h"
#include "player/tables.h"
#include "tests/support/player_fixture.h"
#include "tools/writers/mxm_builder.h"

namespace {

using namespace player;
using namespace driver;
using player_test::PlayerTest;
using tools::note;

constexpr std::uint8_t kTonePorta = tools::effect::tone_porta;
constexpr std::uint8_t kSampleOffset = tools::effect::sample_offset;
constexpr std::uint8_t kNoteDelay = tools::effect::note_delay;

// Instrument 1: sample 0 below C-5 (volume 40, panning 200), sample 1 from
// C-5 up (16-bit, volume 50, panning 20, transpose +256); B-7 maps to a
// sample that does not exist. Instrument 2: one sample, volume 10, panning 99.
tools::Module note_module(bool keep_panning = false, bool linear = true) {
  tools::Module m;
  m.channels = 4;
  m.linear = linear;
  m.keep_panning = keep_panning;
  m.patterns = {tools::Pattern{1}};
  tools::Sample low = tools::Sample::square8(64, 8);
  low.default_volume = 40;
  low.default_panning = 200;
  tools::Sample high = tools::Sample::square16(32, 8);
  high.default_volume = 50;
  high.default_panning = 20;
  high.transpose = 256;
  tools::Instrument one;
  one.samples = {low, high};
  one.map(note("C-5"), tools::kHighestNote, 1);
  one.map(note("B-7"), note("B-7"), 7);
  tools::Sample other = tools::Sample::square8(16, 4);
  other.default_volume = 10;
  other.default_panning = 99;
  m.instruments = {one, tools::Instrument::single(other)};
  return m;
}

class NoteTest : public PlayerTest {
 protected:
  void load(const tools::Module& m) {
    image = m.build();
    layout = m.layout();
    ASSERT_EQ(player_load(kPortSourceDirect, kLongestSlice, image.data(), image.size()), 1u);
  }
  void SetUp() override { load(note_module()); }

  ChannelState& trigger(std::uint8_t note_number, std::uint8_t instrument, std::uint8_t volume = 0,
                        std::uint8_t effect = 0, std::uint8_t param = 0, unsigned channel = 0) {
    ps.event_note = note_number;
    ps.event_instrument = instrument;
    ps.event_volume = volume;
    ps.event_effect = effect;
    ps.event_param = param;
    note_trigger(ps.channels[channel]);
    return ps.channels[channel];
  }
  // What the output stage does with the requests at the next tick.
  void consume_requests(ChannelState& ch) {
    ch.stop_request = 0;
    ch.new_sample = 0;
    ch.start_offset = kNoStart;
  }
  // Moves the instrument stage's state away from its start.
  void age(ChannelState& ch) {
    ch.fadeout_volume = 1000;
    ch.autovib_pos = 9;
    ch.autovib_sweep_count = 3;
    ch.vol_env_point = 2;
    ch.vol_env_tick = 5;
    ch.pan_env_point = 1;
    ch.pan_env_tick = 4;
  }
  const std::uint8_t* instrument_record(unsigned number) { return &image[layout.instrument_offsets[number - 1]]; }
  void expect_rekeyed(const ChannelState& ch) {
    EXPECT_EQ(ch.key_on, 1);
    EXPECT_EQ(ch.fadeout_volume, 32768);
    EXPECT_EQ(ch.autovib_pos, 0);
    EXPECT_EQ(ch.autovib_sweep_count, 0);
    EXPECT_EQ(ch.vol_env_point, 0u);
    EXPECT_EQ(ch.vol_env_tick, 0);
    EXPECT_EQ(ch.pan_env_point, 0u);
    EXPECT_EQ(ch.pan_env_tick, 0);
  }
  void expect_aged(const ChannelState& ch) {
    EXPECT_EQ(ch.fadeout_volume, 1000);
    EXPECT_EQ(ch.vol_env_point, 2u);
    EXPECT_EQ(ch.pan_env_tick, 4);
  }

  std::vector<std::uint8_t> image;
  tools::ModuleLayout layout;
};

TEST_F(NoteTest, FreshNoteWithInstrumentStartsTheSampleWithItsDefaults) {
  ChannelState& pre = ps.channels[0];
  pre.vibrato_pos = 5;
  pre.tremolo_pos = 6;
  pre.arpeggio_step = 2;
  pre.retrig_count = 3;
  age(pre);
  ChannelState& ch = trigger(note("C-4"), 1);
  const tools::SampleLayout& s = layout.samples[0][0];
  EXPECT_EQ(ps.no_restart, 0);
  EXPECT_EQ(ch.instrument, 1);
  EXPECT_EQ(ch.instrument_data, instrument_record(1));
  EXPECT_EQ(ch.last_note, 49);
  EXPECT_EQ(ch.stop_request, 1);
  EXPECT_EQ(ch.has_sample, 1);
  EXPECT_EQ(ch.new_sample, 1);
  EXPECT_EQ(ch.sample_start, s.start_address);
  EXPECT_EQ(ch.loop_start, s.loop_address);
  EXPECT_EQ(ch.sample_end, s.end_address);
  EXPECT_EQ(ch.voice_mode, 0x08);
  EXPECT_EQ(ch.start_offset, 0u);
  EXPECT_EQ(ch.pitch, 0);
  EXPECT_EQ(ch.tick_pitch, 0);
  EXPECT_EQ(ch.porta_target, 0);
  EXPECT_EQ(ch.volume, 40);
  EXPECT_EQ(ch.tick_volume, 40);
  EXPECT_EQ(ch.panning, 200);
  EXPECT_EQ(ch.tick_panning, 200);
  EXPECT_EQ(ch.vibrato_pos, 0);
  EXPECT_EQ(ch.tremolo_pos, 0);
  EXPECT_EQ(ch.arpeggio_step, 0);
  EXPECT_EQ(ch.retrig_count, 0);
  expect_rekeyed(ch);

  // The keymap picks the 16-bit sample from C-5 up, with its transpose.
  ChannelState& hi = trigger(note("C-5"), 1, 0, 0, 0, 1);
  EXPECT_EQ(hi.sample_start, layout.samples[0][1].start_address);
  EXPECT_EQ(hi.voice_mode, 0x0C);
  EXPECT_EQ(hi.sample_transpose, 256);
  EXPECT_EQ(hi.pitch, -3072 - 256);
  EXPECT_EQ(hi.volume, 50);
}

TEST_F(NoteTest, SampleOffsetAndItsMemory) {
  EXPECT_EQ(trigger(note("C-4"), 1, 0, kSampleOffset, 0x10).start_offset, 4096u);
  EXPECT_EQ(ps.channels[0].offset_memory, 0x10);
  EXPECT_EQ(trigger(note("D-4"), 0, 0, kSampleOffset, 0).start_offset, 4096u);  // from memory
  EXPECT_EQ(trigger(note("D-4"), 0).start_offset, 0u);  // another effect: from the start
  EXPECT_EQ(ps.channels[0].offset_memory, 0x10);
}

TEST_F(NoteTest, NoteWithoutInstrumentAfterKeyOffRestartsButStaysReleased) {
  trigger(note("C-4"), 1);
  trigger(tools::kKeyOff, 0);
  ChannelState& ch = ps.channels[0];
  EXPECT_EQ(ch.key_on, 0);
  consume_requests(ch);
  age(ch);
  ch.volume = 20;
  trigger(note("G-4"), 0);
  EXPECT_EQ(ch.stop_request, 1);
  EXPECT_EQ(ch.new_sample, 1);
  EXPECT_EQ(ch.start_offset, 0u);
  EXPECT_EQ(ch.pitch, -7 * 256);
  EXPECT_EQ(ch.key_on, 0);
  EXPECT_EQ(ch.volume, 20);
  expect_aged(ch);
}

TEST_F(NoteTest, InstrumentWithoutNoteReKeysTheSoundHeardSoFar) {
  trigger(note("C-4"), 1);
  ChannelState& ch = ps.channels[0];
  consume_requests(ch);
  age(ch);
  ch.key_on = 0;
  ch.volume = 5;
  ch.panning = 7;
  ch.pitch = 123;  // a slide moved it
  // Instrument 2 without a note: the instrument number changes, but the
  // defaults and the instrument stage stay those of the sample heard.
  trigger(0, 2);
  EXPECT_EQ(ch.instrument, 2);
  EXPECT_EQ(ch.instrument_data, instrument_record(1));
  EXPECT_EQ(ch.stop_request, 0);
  EXPECT_EQ(ch.new_sample, 0);
  EXPECT_EQ(ch.start_offset, kNoStart);
  EXPECT_EQ(ch.pitch, 123);
  EXPECT_EQ(ch.volume, 40);
  EXPECT_EQ(ch.panning, 200);
  expect_rekeyed(ch);
  // The next note uses instrument 2's keymap and takes its defaults.
  trigger(note("C-4"), 2);
  EXPECT_EQ(ch.instrument_data, instrument_record(2));
  EXPECT_EQ(ch.volume, 10);
}

TEST_F(NoteTest, KeyOffWithInstrumentChangesTheNumberAndReleases) {
  trigger(note("C-4"), 1);
  ChannelState& ch = ps.channels[0];
  consume_requests(ch);
  age(ch);
  ch.volume = 5;
  trigger(tools::kKeyOff, 2);
  EXPECT_EQ(ch.instrument, 2);
  EXPECT_EQ(ch.key_on, 0);
  EXPECT_EQ(ch.volume, 5);
  EXPECT_EQ(ch.stop_request, 0);
  EXPECT_EQ(ch.last_note, 49);
  expect_aged(ch);
}

TEST_F(NoteTest, TonePortamentoOnlySetsTheTarget) {
  trigger(note("C-5"), 1);  // the 16-bit sample, transpose +256
  ChannelState& ch = ps.channels[0];
  consume_requests(ch);
  age(ch);
  ch.volume = 5;
  const std::int32_t pitch = ch.pitch;
  // The target uses the transpose of the sample playing, not of the sample
  // the keymap would pick for the new note.
  trigger(note("C-4"), 0, 0, kTonePorta, 0x20);
  EXPECT_EQ(ps.no_restart, 1);
  EXPECT_EQ(ch.porta_target, note_pitch(48, 256));
  EXPECT_EQ(ch.pitch, pitch);
  EXPECT_EQ(ch.stop_request, 0);
  EXPECT_EQ(ch.start_offset, kNoStart);
  EXPECT_EQ(ch.volume, 5);
  EXPECT_EQ(ch.last_note, 49);
  expect_aged(ch);
  // With an instrument number: defaults and envelopes reset, sample untouched.
  trigger(note("D-4"), 1, 0, tools::effect::tone_porta_volslide, 0);
  EXPECT_EQ(ch.porta_target, note_pitch(50, 256));
  EXPECT_EQ(ch.pitch, pitch);
  EXPECT_EQ(ch.stop_request, 0);
  EXPECT_EQ(ch.volume, 50);
  EXPECT_EQ(ch.panning, 20);
  expect_rekeyed(ch);
}

TEST_F(NoteTest, VolumeColumnTonePortamentoAndNoteDelay) {
  trigger(note("C-4"), 1);
  ChannelState& ch = ps.channels[0];
  consume_requests(ch);
  // 0xF5 with another effect in the effect column: target only.
  trigger(note("E-4"), 0, 0xF5, tools::effect::vibrato, 0x44);
  EXPECT_EQ(ps.no_restart, 1);
  EXPECT_EQ(ch.porta_target, 4 * -256);
  EXPECT_EQ(ch.pitch, 0);
  EXPECT_EQ(ch.stop_request, 0);
  // 0xF5 with a note delay: the note is held back, nothing moves yet.
  trigger(note("G-4"), 0, 0xF5, kNoteDelay, 3);
  EXPECT_EQ(ch.last_note, note("G-4"));
  EXPECT_EQ(ch.porta_target, 4 * -256);
  EXPECT_EQ(ch.stop_request, 0);
  // A note delay with instrument: held back, and no re-key either.
  ch.volume = 16;
  age(ch);
  trigger(note("A-4"), 1, 0x20, kNoteDelay, 3);
  EXPECT_EQ(ch.last_note, note("A-4"));
  EXPECT_EQ(ch.stop_request, 0);
  EXPECT_EQ(ch.volume, 16);
  expect_aged(ch);
  // The delayed strike (as the note-delay handler makes it): struck in full,
  // re-keyed, but the row's volume and panning stand.
  ps.delayed_trigger = 1;
  ch.panning = 77;
  trigger(ch.last_note, ch.instrument, 0, kEffectNone);
  ps.delayed_trigger = 0;
  EXPECT_EQ(ch.stop_request, 1);
  EXPECT_EQ(ch.pitch, -9 * 256);
  EXPECT_EQ(ch.volume, 16);
  EXPECT_EQ(ch.panning, 77);
  expect_rekeyed(ch);
  // ED with parameter 0 is an ordinary note.
  consume_requests(ch);
  trigger(note("C-4"), 1, 0, kNoteDelay, 0);
  EXPECT_EQ(ch.stop_request, 1);
  EXPECT_EQ(ch.volume, 40);
}

TEST_F(NoteTest, KeepPanningFlagLeavesThePanningAlone) {
  player_reset_state();
  load(note_module(/*keep_panning=*/true));
  ps.channels[0].panning = 33;
  ChannelState& ch = trigger(note("C-4"), 1);
  EXPECT_EQ(ch.panning, 33);
  EXPECT_EQ(ch.volume, 40);
  EXPECT_EQ(ch.sample_panning, 200);
}

TEST_F(NoteTest, KeymapEntryWithoutSampleStopsTheOldNoteOnly) {
  trigger(note("C-4"), 1);
  ChannelState& ch = ps.channels[0];
  consume_requests(ch);
  age(ch);
  ch.key_on = 0;
  ch.volume = 5;
  trigger(note("B-7"), 1);
  EXPECT_EQ(ch.stop_request, 1);
  EXPECT_EQ(ch.new_sample, 0);
  EXPECT_EQ(ch.start_offset, kNoStart);
  EXPECT_EQ(ch.pitch, 0);
  EXPECT_EQ(ch.key_on, 0);
  EXPECT_EQ(ch.volume, 5);
  EXPECT_EQ(ch.last_note, note("B-7"));
  expect_aged(ch);
}

TEST_F(NoteTest, ChannelWithoutValidInstrumentIgnoresEverything) {
  // Instrument 3 does not exist: not taken, so the note is ignored.
  ChannelState& ch = trigger(note("C-4"), 3);
  EXPECT_EQ(ch.instrument, 0);
  EXPECT_EQ(ch.stop_request, 0);
  EXPECT_EQ(ch.last_note, 0);
  trigger(note("C-4"), 0);
  trigger(tools::kKeyOff, 0);
  EXPECT_EQ(ch.has_sample, 0);
  EXPECT_EQ(ch.instrument_data, nullptr);
}

TEST_F(NoteTest, InstrumentNumberAboveTheCountReKeysTheCurrentInstrument) {
  trigger(note("C-4"), 2);
  ChannelState& ch = ps.channels[0];
  age(ch);
  ch.volume = 5;
  trigger(note("C-4"), 9);
  EXPECT_EQ(ch.instrument, 2);
  EXPECT_EQ(ch.instrument_data, instrument_record(2));
  EXPECT_EQ(ch.volume, 10);
  expect_rekeyed(ch);
}

// Through the sequencer and the effect engine: ED 3 with a note and volume
// byte 0x20 sets the volume at the row start and strikes the note at tick 3
// with that volume, not the sample's default.
TEST_F(NoteTest, NoteDelayKeepsTheRowsVolume) {
  tools::Module m = note_module();
  m.speed = 6;
  m.patterns[0] = tools::Pattern{2};
  m.patterns[0].put(0, {.channel = 1, .note = note("C-4"), .instrument = 1, .volume = 0x20, .effect = kNoteDelay, .param = 3});
  player_reset_state();
  load(m);
  player_start(0);
  ChannelState& ch = ps.channels[1];
  sequencer_tick();
  EXPECT_EQ(ch.volume, 16);
  EXPECT_EQ(ch.stop_request, 0);
  EXPECT_EQ(ch.has_sample, 0);
  sequencer_tick();
  sequencer_tick();
  EXPECT_EQ(ch.stop_request, 0);
  sequencer_tick();  // tick 3
  EXPECT_EQ(ps.tick, 3);
  EXPECT_EQ(ch.stop_request, 1);
  EXPECT_EQ(ch.has_sample, 1);
  EXPECT_EQ(ch.pitch, 0);
  EXPECT_EQ(ch.volume, 16);
  EXPECT_EQ(ch.panning, ps.header.initial_panning[1]);
  EXPECT_EQ(ch.key_on, 1);
  player_stop();
}

TEST_F(NoteTest, AmigaModePitches) {
  player_reset_state();
  load(note_module(false, /*linear=*/false));
  EXPECT_EQ(trigger(note("C-4"), 1).pitch, 6848);
  EXPECT_EQ(trigger(note("C-5"), 1).pitch, static_cast<std::int32_t>(pitch_exp(3072 + 256)));
}

}  // namespace
