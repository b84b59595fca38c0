// The instrument stage: volume scaling, fade-out, the envelope walk with its
// sustain, loop and end, the panning envelope and the auto-vibrato sweep,
// each on one channel with an instrument record laid out by the builder.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "player/instrument.h"
#include "player/tables.h"
#include "tests/support/effects_instrument.h"
#include "tests/support/player_fixture.h"

namespace {

using namespace player;
using effects_test::instrument_with;
using effects_test::InstrumentRecord;
using player_test::PlayerTest;
using tools::Envelope;

class InstrumentTest : public PlayerTest {
 protected:
  InstrumentTest() {
    build_tables();
    ps.master_volume = 64;
    ps.global_volume = 64;
    ps.header.flags = kFlagLinear;
    ps.header.pitch_min = -20000;
    ps.header.pitch_max = 20000;
  }

  // A freshly keyed channel playing `record`.
  ChannelState keyed(const InstrumentRecord& record, std::uint8_t volume = 64, std::uint8_t panning = 128) {
    ChannelState c{};
    c.instrument_data = record.data();
    c.volume = volume;
    c.panning = panning;
    c.key_on = 1;
    c.fadeout_volume = 32768;
    return c;
  }

  // Runs the stage for `ticks` ticks, the tick copies reloaded before each
  // as the sequencer does, and returns the final tick volumes.
  std::vector<unsigned> volumes(ChannelState& c, unsigned ticks) {
    std::vector<unsigned> out;
    for (unsigned t = 0; t < ticks; ++t) {
      c.tick_volume = c.volume;
      c.tick_panning = c.panning;
      c.tick_pitch = c.pitch;
      instrument_tick(c);
      out.push_back(c.tick_volume);
    }
    return out;
  }
};

using Ticks = std::vector<unsigned>;

TEST_F(InstrumentTest, VolumeScalingOfChannelMasterGlobalAndFadeout) {
  const InstrumentRecord record{instrument_with(Envelope::constant(64), Envelope::constant(32))};
  const struct {
    std::uint8_t volume, master, global;
    std::uint16_t fadeout;
    unsigned expected;
  } cases[] = {
      {64, 64, 64, 32768, 128}, {32, 64, 64, 32768, 64}, {64, 32, 64, 32768, 64}, {1, 64, 64, 32768, 2},
      {63, 63, 63, 32768, 122}, {64, 64, 64, 16384, 64}, {64, 64, 64, 1, 0},      {40, 64, 48, 32768, 60},
      {0, 64, 64, 32768, 0},
  };
  for (const auto& k : cases) {
    ps.master_volume = k.master;
    ps.global_volume = k.global;
    ChannelState c = keyed(record, k.volume);
    c.fadeout_volume = k.fadeout;
    EXPECT_EQ(volumes(c, 1), Ticks{k.expected})
        << "volume " << +k.volume << " master " << +k.master << " global " << +k.global << " fade-out " << k.fadeout;
  }
}

TEST_F(InstrumentTest, FadeoutStartsOnTheKeyOffTickAndShowsFromTheNext) {
  tools::Instrument ins = instrument_with(Envelope::constant(64), Envelope::constant(32));
  ins.fadeout = 4096;
  const InstrumentRecord record{ins};
  ChannelState c = keyed(record);

  // Held: nothing fades.
  EXPECT_EQ(volumes(c, 2), (Ticks{128, 128}));
  EXPECT_EQ(c.fadeout_volume, 32768);

  c.key_on = 0;
  std::vector<unsigned> fade;
  Ticks heard;
  for (int t = 0; t < 10; ++t) {
    heard.push_back(volumes(c, 1)[0]);
    fade.push_back(c.fadeout_volume);
  }
  EXPECT_EQ(fade, (std::vector<unsigned>{28672, 24576, 20480, 16384, 12288, 8192, 4096, 0, 0, 0}));
  // Each tick scales by the fade-out from before its own drop.
  EXPECT_EQ(heard, (Ticks{128, 112, 96, 80, 64, 48, 32, 16, 0, 0}));
}

// With channel volume 32 and everything else full, the scaled volume is 64
// and the final volume equals the envelope value.
TEST_F(InstrumentTest, VolumeEnvelopeWithoutSustainFallsToItsEnd) {
  Envelope env;
  env.points = {{4, 64}, {4, 0}};
  env.sustain = 5;
  env.loop_end = 6;
  const InstrumentRecord record{instrument_with(env, Envelope::constant(32))};
  ChannelState c = keyed(record, 32);
  EXPECT_EQ(volumes(c, 8), (Ticks{64, 48, 32, 16, 0, 0, 0, 0}));
  EXPECT_EQ(c.vol_env_point, 1u);  // holds at the end point for good
  EXPECT_EQ(c.vol_env_tick, 0u);
}

TEST_F(InstrumentTest, VolumeEnvelopeHoldsAtSustainUntilKeyOff) {
  Envelope env;
  env.points = {{4, 64}, {4, 0}};
  env.sustain = 0;
  const InstrumentRecord record{instrument_with(env, Envelope::constant(32))};
  ChannelState c = keyed(record, 32);
  EXPECT_EQ(volumes(c, 5), (Ticks{64, 64, 64, 64, 64}));
  c.key_on = 0;  // fade-out 0 keeps the level; only the envelope moves
  EXPECT_EQ(volumes(c, 7), (Ticks{64, 48, 32, 16, 0, 0, 0}));
}

TEST_F(InstrumentTest, VolumeEnvelopeLoopContinuesOneTickIntoTheLoopStart) {
  Envelope env;
  env.points = {{1, 0}, {2, 10}, {2, 20}, {3, 30}, {1, 40}};
  env.loop_start = 1;
  env.loop_end = 3;
  const InstrumentRecord record{instrument_with(env, Envelope::constant(32))};
  ChannelState c = keyed(record, 32);
  c.key_on = 0;
  // Point 3's value (30) lasts one tick, then the walk is at point 1, tick 1
  // (15), not at point 1 itself (10): one pass takes 2 + 2 ticks.
  EXPECT_EQ(volumes(c, 14), (Ticks{0, 10, 15, 20, 25, 30, 15, 20, 25, 30, 15, 20, 25, 30}));
}

TEST_F(InstrumentTest, LoopEndOnTheSustainPointHoldsThenLoopsAfterRelease) {
  Envelope env;
  env.points = {{2, 0}, {2, 20}, {4, 40}, {1, 64}};
  env.sustain = 2;
  env.loop_start = 1;
  env.loop_end = 2;
  const InstrumentRecord record{instrument_with(env, Envelope::constant(32))};
  ChannelState c = keyed(record, 32);
  EXPECT_EQ(volumes(c, 6), (Ticks{0, 10, 20, 30, 40, 40}));
  c.key_on = 0;
  // From the sustain point: one tick of 40, then back one tick into point 1.
  EXPECT_EQ(volumes(c, 4), (Ticks{40, 30, 40, 30}));
}

// A loop that leads forward onto the sustain point lands one tick into its
// segment: the sustain holds only at the point itself, so the walk goes on
// to the end with the key still held.
TEST_F(InstrumentTest, ALoopLandingPastTheSustainPointDoesNotHoldThere) {
  Envelope env;
  env.points = {{2, 0}, {2, 16}, {2, 32}, {4, 48}, {1, 64}};
  env.sustain = 3;
  env.loop_start = 3;
  env.loop_end = 1;
  const InstrumentRecord record{instrument_with(env, Envelope::constant(32))};
  ChannelState c = keyed(record, 32);
  EXPECT_EQ(volumes(c, 8), (Ticks{0, 8, 16, 52, 56, 60, 64, 64}));
}

TEST_F(InstrumentTest, PanningEnvelopeScalesByTheDistanceToTheNearerEdge) {
  const struct {
    std::uint8_t panning;
    std::uint16_t envelope;
    unsigned expected;
  } cases[] = {
      {0, 0, 0},     {0, 64, 0},      {255, 0, 255}, {255, 64, 255}, {64, 64, 128}, {192, 0, 129},
      {100, 0, 0},   {200, 64, 255},  {64, 32, 64},  {64, 16, 32},   {64, 0, 0},    {192, 48, 223},
      {128, 31, 124}, {127, 33, 130},
  };
  for (const auto& k : cases) {
    const InstrumentRecord record{instrument_with(Envelope::constant(64), Envelope::constant(k.envelope))};
    ChannelState c = keyed(record, 64, k.panning);
    volumes(c, 1);
    EXPECT_EQ(c.tick_panning, k.expected) << "panning " << +k.panning << " envelope " << k.envelope;
  }
}

TEST_F(InstrumentTest, AutoVibratoAmplitudeWithSignedFactorsAndFloorShift) {
  const struct {
    std::uint8_t wave, position, depth;
    std::int32_t pitch_change;
  } cases[] = {
      {0, 64, 16, -64},    // sine top, full depth: a = 64, the pitch value falls
      {0, 192, 16, 64},    // sine bottom
      {0, 64, 0xF0, 64},   // a depth of 0xF0 is -16
      {1, 129, 1, 4},      // -63 >> 4 rounds down to -4
      {0, 64, 127, 4},     // 64 * 127 >> 4 = 508, cut to 8 bits: -4
      {2, 0, 8, 32},       // square at 0 is -64
  };
  for (const auto& k : cases) {
    tools::Instrument ins = instrument_with(Envelope::constant(64), Envelope::constant(32));
    ins.autovib = {.wave = k.wave, .sweep = 0, .depth = k.depth, .rate = 3};
    const InstrumentRecord record{ins};
    ChannelState c = keyed(record);
    c.autovib_pos = k.position;
    volumes(c, 1);
    EXPECT_EQ(c.tick_pitch, k.pitch_change) << "wave " << +k.wave << " position " << +k.position;
    EXPECT_EQ(c.autovib_pos, static_cast<std::uint8_t>(k.position + 3));
  }
}

TEST_F(InstrumentTest, AutoVibratoSweepGrowsTheAmplitude) {
  const struct {
    std::uint8_t sweep;
    std::uint8_t position;  // sine top (+64) or bottom (-64)
    std::vector<int> amplitude_at_ticks;
  } cases[] = {
      {0, 64, {64, 64, 64}},
      {4, 64, {0, 16, 32, 48, 64, 64, 64}},
      {4, 192, {0, -16, -32, -48, -64, -64}},
  };
  for (const auto& k : cases) {
    tools::Instrument ins = instrument_with(Envelope::constant(64), Envelope::constant(32));
    ins.autovib = {.wave = 0, .sweep = k.sweep, .depth = 16, .rate = 0};
    const InstrumentRecord record{ins};
    ChannelState c = keyed(record);
    c.autovib_pos = k.position;
    std::vector<int> amplitude;
    for (std::size_t t = 0; t < k.amplitude_at_ticks.size(); ++t) {
      volumes(c, 1);
      amplitude.push_back(-c.tick_pitch);
    }
    EXPECT_EQ(amplitude, k.amplitude_at_ticks) << "sweep " << +k.sweep;
    EXPECT_EQ(c.autovib_sweep_count, k.sweep);
  }
}

TEST_F(InstrumentTest, AutoVibratoLongSweepTruncatesTowardZero) {
  tools::Instrument ins = instrument_with(Envelope::constant(64), Envelope::constant(32));
  ins.autovib = {.wave = 0, .sweep = 200, .depth = 16, .rate = 0};
  const InstrumentRecord record{ins};
  for (const std::uint8_t position : {std::uint8_t{64}, std::uint8_t{192}}) {
    ChannelState c = keyed(record);
    c.autovib_pos = position;
    const int sign = position == 64 ? 1 : -1;
    for (int t = 0; t < 203; ++t) {
      volumes(c, 1);
      const int expected = t < 200 ? sign * (64 * t / 200) : sign * 64;
      ASSERT_EQ(-c.tick_pitch, expected) << "tick " << t << " position " << +position;
    }
    EXPECT_EQ(c.autovib_sweep_count, 200);
  }
}

TEST_F(InstrumentTest, PitchIsClampedEvenWithoutAutoVibrato) {
  ps.header.pitch_min = -100;
  ps.header.pitch_max = 100;
  const InstrumentRecord record{instrument_with(Envelope::constant(64), Envelope::constant(32))};
  for (const auto& [pitch, expected] : {std::pair{5000, 100}, {-5000, -100}, {42, 42}}) {
    ChannelState c = keyed(record);
    c.pitch = pitch;
    volumes(c, 1);
    EXPECT_EQ(c.tick_pitch, expected);
  }
}

TEST_F(InstrumentTest, AutoVibratoWrapsAtTheEndsOfThePitchRange) {
  ps.header.pitch_min = INT32_MIN;
  ps.header.pitch_max = INT32_MAX;
  tools::Instrument ins = instrument_with(Envelope::constant(64), Envelope::constant(32));
  ins.autovib = {.wave = 0, .sweep = 0, .depth = 16, .rate = 0};
  const InstrumentRecord record{ins};
  const struct {
    std::uint8_t position;  // sine top (a = 64) or bottom (a = -64)
    std::int32_t pitch, expected;
  } cases[] = {{64, INT32_MIN + 10, INT32_MAX - 53}, {192, INT32_MAX - 10, INT32_MIN + 53}};
  for (const auto& k : cases) {
    ChannelState c = keyed(record);
    c.autovib_pos = k.position;
    c.pitch = k.pitch;
    volumes(c, 1);
    EXPECT_EQ(c.tick_pitch, k.expected) << "position " << +k.position;
  }
}

}  // namespace
