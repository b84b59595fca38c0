#pragma once
// Pitch, volume and waveform tables and the conversions to card values.
#include <cstdint>

#include "player/channel.h"

namespace player {

extern const std::uint8_t quarter_sine[64];
extern const std::uint16_t fine_ratio[16];
extern const std::uint16_t sixteenth_ratio[16];
extern const std::uint16_t semitone_ratio[16];
extern const std::uint32_t range_base[16];

// About 6848 * 2^(-x/3072); only the low 16 bits of x + 32768 matter.
std::uint32_t pitch_exp(std::int32_t x);
// The pitch of note index k (0..95) with a sample transpose, in the module's mode.
std::int32_t note_pitch(unsigned note_index, std::int16_t transpose);
// Holds a pitch between the module's pitch_min and pitch_max.
std::int32_t clamp_pitch(std::int32_t pitch);
// gus_volume, gus_pan and gus_frequency from the channel's tick values.
void channel_output_values(ChannelState& channel);
// Fills waveform_tables and volume_table in PlayerState.
void build_tables();

}  // namespace player
