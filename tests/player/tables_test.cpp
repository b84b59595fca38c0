// Pitch conversions, card values and the built tables, checked against known
// figures and against the formulas the constant tables come from.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "player/tables.h"
#include "tests/support/player_fixture.h"

namespace {

using namespace player;
using player_test::PlayerTest;

class TablesTest : public PlayerTest {
 protected:
  void set_linear(bool linear) { ps.header.flags = linear ? kFlagLinear : 0; }
};

// The value halves every 3072 units, one octave: 12288 is four octaves, so 6848 / 16 = 428, while
// -3072 doubles it to 13696.
TEST(PitchExp, KnownValues) {
  const struct {
    std::int32_t x;
    std::uint32_t expected;
  } cases[] = {
      {0, 6848},      {1, 6846},     {16, 6823},     {256, 6463},       {-256, 7255},   {3072, 3424},
      {-3072, 13696}, {12288, 428},  {-12032, 103418}, {-32768, 11131415}, {32767, 2},
  };
  for (const auto& c : cases) EXPECT_EQ(pitch_exp(c.x), c.expected) << "x = " << c.x;
}

// 65536 has zero low bits, and 32768 and -32768 are both 0x8000 there, so the two sides must
// agree.
TEST(PitchExp, OnlyTheLow16BitsOfTheShiftedValueCount) {
  EXPECT_EQ(pitch_exp(65536), pitch_exp(0));
  EXPECT_EQ(pitch_exp(32768), pitch_exp(-32768));
  EXPECT_EQ(pitch_exp(-65536 - 256), pitch_exp(-256));
}

// A semitone is 256 units and note 48 is zero: (48 - note) * 256 less the second argument, so note
// 60 gives -3072. Note 0 with -32768 forms 45056, which reads as -20480.
TEST_F(TablesTest, NotePitchLinearMode) {
  set_linear(true);
  EXPECT_EQ(note_pitch(48, 0), 0);
  EXPECT_EQ(note_pitch(0, 0), 12288);
  EXPECT_EQ(note_pitch(95, 0), -12032);
  EXPECT_EQ(note_pitch(60, 0), -3072);
  EXPECT_EQ(note_pitch(48, -128), 128);
  EXPECT_EQ(note_pitch(48, 256), -256);
  // Formed modulo 65536 and read as signed 16 bits.
  EXPECT_EQ(note_pitch(0, -32768), -20480);
}

// Here the result is a period, halved by an octave up: 6848 at note 48, 3424 at note 60, and
// 109568 four octaves below note 48.
TEST_F(TablesTest, NotePitchAmigaMode) {
  set_linear(false);
  EXPECT_EQ(note_pitch(48, 0), 6848);
  EXPECT_EQ(note_pitch(60, 0), 3424);
  EXPECT_EQ(note_pitch(0, 0), 109568);
  EXPECT_EQ(note_pitch(95, 0), 453);
}

TEST_F(TablesTest, ClampPitch) {
  ps.header.pitch_min = -100;
  ps.header.pitch_max = 100;
  EXPECT_EQ(clamp_pitch(-100), -100);
  EXPECT_EQ(clamp_pitch(-101), -100);
  EXPECT_EQ(clamp_pitch(99), 99);
  EXPECT_EQ(clamp_pitch(100), 100);
  EXPECT_EQ(clamp_pitch(5000), 100);
}

// The result grows with the voice count as well as the pitch: 443 at 32 voices becomes about 194
// at 14, and the octave up in tick_pitch doubles that to 388.
TEST_F(TablesTest, FrequencyInBothModes) {
  ChannelState ch{};
  set_linear(true);
  ps.active_voices = 14;
  ch.tick_pitch = -3072;
  channel_output_values(ch);
  EXPECT_EQ(ch.gus_frequency, 388);
  ps.active_voices = 32;
  ch.tick_pitch = 0;
  channel_output_values(ch);
  EXPECT_EQ(ch.gus_frequency, 442);  // quotient 443, bit 0 cleared

  set_linear(false);
  ps.active_voices = 14;
  ch.tick_pitch = 6848;
  channel_output_values(ch);
  EXPECT_EQ(ch.gus_frequency, 194);
  ch.tick_pitch = 99;  // too short a period to divide: passed through
  channel_output_values(ch);
  // Bit 0 is cleared in the passed-through value too, so 99 becomes 98.
  EXPECT_EQ(ch.gus_frequency, 98);
  ch.tick_pitch = 103;
  channel_output_values(ch);
  EXPECT_EQ(ch.gus_frequency, 12902);  // 94929 * 14 / 103 = 12903.9, bit 0 cleared
  ch.tick_pitch = -1;  // read as unsigned: a huge period
  channel_output_values(ch);
  EXPECT_EQ(ch.gus_frequency, 0);
}

TEST_F(TablesTest, VolumeAndPan) {
  // The volumes are looked up in the built table, so this has to come before
  // channel_output_values.
  build_tables();
  ChannelState ch{};
  const struct {
    std::uint8_t volume;
    std::uint16_t expected;
  } volumes[] = {{0, 0}, {1, 0x8000}, {64, 0xE000}, {127, 0xEFC0}, {128, 0xEFFF}};
  // A volume step spans two table entries: 64 reads entry 128, 0xE000, and 128 reads the last one,
  // 256.
  for (const auto& v : volumes) {
    ch.tick_volume = v.volume;
    channel_output_values(ch);
    EXPECT_EQ(ch.gus_volume, v.expected) << "volume " << int{v.volume};
  }
  const struct {
    std::uint8_t panning;
    std::uint8_t expected;
  } pans[] = {{0, 0}, {15, 0}, {16, 1}, {128, 8}, {255, 15}};
  for (const auto& p : pans) {
    ch.tick_panning = p.panning;
    channel_output_values(ch);
    EXPECT_EQ(ch.gus_pan, p.expected) << "panning " << int{p.panning};
  }
  // A tick volume beyond the table's range reads the loudest entry.
  ch.tick_volume = 255;
  channel_output_values(ch);
  EXPECT_EQ(ch.gus_volume, 0xEFFF);
}

TEST_F(TablesTest, VolumeTableEntries) {
  build_tables();
  EXPECT_EQ(ps.volume_table[0], 0);
  // Doubling the index adds 0x1000, and the steps between are linear: entry 3 lies halfway from 2
  // to 4, hence 0x8800.
  EXPECT_EQ(ps.volume_table[1], 0x7000);
  EXPECT_EQ(ps.volume_table[2], 0x8000);
  EXPECT_EQ(ps.volume_table[3], 0x8800);
  EXPECT_EQ(ps.volume_table[64], 0xD000);
  EXPECT_EQ(ps.volume_table[128], 0xE000);
  EXPECT_EQ(ps.volume_table[254], 0xEFC0);
  EXPECT_EQ(ps.volume_table[255], 0xEFE0);
  // By the doubling rule this would be 0xF000; it is held at 0xEFFF.
  EXPECT_EQ(ps.volume_table[256], 0xEFFF);
  for (int i = 2; i <= 256; ++i) EXPECT_GT(ps.volume_table[i], ps.volume_table[i - 1]) << i;
}

TEST_F(TablesTest, Waveforms) {
  build_tables();
  const auto& w = ps.waveform_tables;
  EXPECT_EQ(w[1][127], 64);
  EXPECT_EQ(w[1][128], 64);
  // The ramp rises by one every two entries and wraps after 128: (129 + 1) / 2 - 128 = -63.
  EXPECT_EQ(w[1][129], -63);
  EXPECT_EQ(w[1][0], 0);
  EXPECT_EQ(w[1][1], 1);
  EXPECT_EQ(w[1][255], 0);
  // The high half runs from entry 1 to 128, so entry 0 is already low.
  EXPECT_EQ(w[2][0], -64);
  EXPECT_EQ(w[2][1], 64);
  EXPECT_EQ(w[2][128], 64);
  EXPECT_EQ(w[2][129], -64);
  EXPECT_EQ(w[0][64], 64);
  EXPECT_EQ(w[0][192], -64);
  for (int j = 0; j < 256; ++j) {
    EXPECT_EQ(w[0][j], std::lround(64.0 * std::sin(2.0 * M_PI * j / 256.0))) << "sine " << j;
    EXPECT_EQ(w[3][j], -w[1][j]) << "falling ramp " << j;
  }
}

// The constant tables against the formulas they were computed from.
TEST(ConstantTables, MatchTheirFormulas) {
  for (int i = 0; i < 64; ++i)
    EXPECT_EQ(quarter_sine[i], std::lround(64.0 * std::sin(M_PI * i / 128.0))) << "quarter_sine " << i;
  // The tables step by 1, 16, 256 and 4096 units of an octave's 3072, so one hex digit of a 16-bit
  // pitch can pick from each. range_base is 6848 at k = 8, the digit for pitch 0; k = 0 gives the
  // 11131415 expected of pitch -32768.
  for (int k = 0; k < 16; ++k) {
    EXPECT_EQ(fine_ratio[k], std::lround(32768.0 * std::exp2(-k / 3072.0))) << "fine_ratio " << k;
    EXPECT_EQ(sixteenth_ratio[k], std::lround(32768.0 * std::exp2(-k / 192.0))) << "sixteenth_ratio " << k;
    EXPECT_EQ(semitone_ratio[k], std::lround(32768.0 * std::exp2(-k / 12.0))) << "semitone_ratio " << k;
    EXPECT_EQ(range_base[k], std::llround(6848.0 * std::exp2(4.0 * (8 - k) / 3.0))) << "range_base " << k;
  }
}

}  // namespace
