// Pitch, volume and waveform tables and the conversions of a channel's tick
// values into card values. Integer arithmetic only: these run in the timer
// interrupt for every channel on every tick.
#include "player/tables.h"

#include "player/player.h"

namespace player {

// 64 * sin(pi * i / 128), rounded: the first quarter of the sine waveform.
const std::uint8_t quarter_sine[64] = {
    0,  2,  3,  5,  6,  8,  9,  11, 12, 14, 16, 17, 19, 20, 22, 23,  //
    24, 26, 27, 29, 30, 32, 33, 34, 36, 37, 38, 39, 41, 42, 43, 44,  //
    45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 56, 57, 58, 59,  //
    59, 60, 60, 61, 61, 62, 62, 62, 63, 63, 63, 64, 64, 64, 64, 64,
};

// 32768 * 2^(-k/3072), rounded: steps of 1/256 semitone as 15-bit fractions.
const std::uint16_t fine_ratio[16] = {
    32768, 32761, 32753, 32746, 32738, 32731, 32724, 32716,
    32709, 32702, 32694, 32687, 32679, 32672, 32665, 32657,
};

// 32768 * 2^(-k/192), rounded: steps of 1/16 semitone.
const std::uint16_t sixteenth_ratio[16] = {
    32768, 32650, 32532, 32415, 32298, 32182, 32066, 31950,
    31835, 31720, 31606, 31492, 31379, 31266, 31153, 31041,
};

// 32768 * 2^(-k/12), rounded: steps of one semitone.
const std::uint16_t semitone_ratio[16] = {
    32768, 30929, 29193, 27554, 26008, 24548, 23170, 21870,
    20643, 19484, 18390, 17358, 16384, 15464, 14596, 13777,
};

// 6848 * 2^(4 * (8 - k) / 3), rounded: steps of 16 semitones, 6848 at k = 8.
const std::uint32_t range_base[16] = {
    11131415, 4417505, 1753088, 695713, 276094, 109568, 43482, 17256,
    6848,     2718,    1078,    428,    170,    67,     27,     11,
};

namespace {

// One stage of pitch_exp: a 64-bit product, shifted, cut to 32 bits.
std::uint32_t scale(std::uint32_t value, std::uint16_t ratio) {
  return static_cast<std::uint32_t>((static_cast<std::uint64_t>(value) * ratio) >> 15);
}

bool linear_mode() { return (player_state.header.flags & kFlagLinear) != 0; }

}  // namespace

std::uint32_t pitch_exp(std::int32_t x) {
  // Only the low 16 bits of x + 32768 count: pitches outside -32768..32767 wrap.
  const std::uint16_t u = static_cast<std::uint16_t>(static_cast<std::uint32_t>(x) + 32768u);
  std::uint32_t r = range_base[(u >> 12) & 0xF];
  // Each stage truncates, so the order of the stages is part of the result.
  r = scale(r, semitone_ratio[(u >> 8) & 0xF]);
  r = scale(r, sixteenth_ratio[(u >> 4) & 0xF]);
  r = scale(r, fine_ratio[u & 0xF]);
  return r;
}

std::int32_t note_pitch(unsigned note_index, std::int16_t transpose) {
  // Formed modulo 65536 and read back as a signed 16-bit value.
  const std::uint32_t raw = 12288u - (256u * note_index + static_cast<std::uint32_t>(
                                                              static_cast<std::int32_t>(transpose)));
  const std::int16_t p = static_cast<std::int16_t>(static_cast<std::uint16_t>(raw));
  if (linear_mode()) return p;
  return static_cast<std::int32_t>(pitch_exp(-static_cast<std::int32_t>(p)));
}

std::int32_t clamp_pitch(std::int32_t pitch) {
  const MxmHeader& h = player_state.header;
  if (pitch <= h.pitch_min) pitch = h.pitch_min;
  if (pitch >= h.pitch_max) pitch = h.pitch_max;
  return pitch;
}

void channel_output_values(ChannelState& channel) {
  PlayerState& ps = player_state;

  // The table covers final volumes 0..128; a larger tick volume (only from a
  // module that breaks the volume ranges) reads the loudest entry instead of
  // past the table.
  unsigned index = 2u * channel.tick_volume;
  if (index > 256) index = 256;
  channel.gus_volume = ps.volume_table[index];

  channel.gus_pan = static_cast<std::uint8_t>(channel.tick_panning >> 4);

  std::uint32_t f;
  if (linear_mode()) {
    f = static_cast<std::uint32_t>(static_cast<std::uint64_t>(pitch_exp(channel.tick_pitch)) *
                                   ps.active_voices / 494u);
  } else {
    const std::uint32_t period = static_cast<std::uint32_t>(channel.tick_pitch);
    // A period below 100 is passed through instead of being divided.
    if (period < 100)
      f = period;
    else
      f = static_cast<std::uint32_t>(94929ull * ps.active_voices / period);
  }
  channel.gus_frequency = static_cast<std::uint16_t>(f & ~1u);
}

void build_tables() {
  PlayerState& ps = player_state;

  // Sine: the quarter wave rising, 64 at the top, the quarter wave falling,
  // then the negative half.
  std::int8_t* sine = ps.waveform_tables[0];
  for (int j = 0; j < 64; ++j) sine[j] = static_cast<std::int8_t>(quarter_sine[j]);
  sine[64] = 64;
  for (int j = 65; j < 128; ++j) sine[j] = static_cast<std::int8_t>(quarter_sine[128 - j]);
  for (int j = 128; j < 256; ++j) sine[j] = static_cast<std::int8_t>(-sine[j - 128]);

  for (int j = 0; j < 256; ++j) {
    // Rising ramp: up to 64 over the first half, from -63 back towards 0 over the second.
    int ramp;
    if (j == 0)
      ramp = 0;
    else if (j <= 128)
      ramp = (j + 1) / 2;
    else
      ramp = -((256 - j) / 2);
    ps.waveform_tables[1][j] = static_cast<std::int8_t>(ramp);
    ps.waveform_tables[2][j] = static_cast<std::int8_t>(j >= 1 && j <= 128 ? 64 : -64);
    ps.waveform_tables[3][j] = static_cast<std::int8_t>(-ramp);
  }

  // GF1 volumes: the upper four bits an exponent (4096 per doubling), the
  // lower twelve the bits below the leading one, left-aligned.
  ps.volume_table[0] = 0;
  for (unsigned i = 1; i < 256; ++i) {
    unsigned b = 0;
    while ((i >> b) != 0) ++b;
    ps.volume_table[i] =
        static_cast<std::uint16_t>(4096u * (6u + b) + ((i << (13u - b)) & 0xFFFu));
  }
  ps.volume_table[256] = 0xEFFF;  // held just below the 0xF000 the rule would give
}

}  // namespace player
