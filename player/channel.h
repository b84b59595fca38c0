/*
 * Holds one channel's state from tick to tick: its sample and voice settings, its envelope
 * positions and the parameters its effects remember between rows.
 */
#pragma once
// ChannelState: everything the player knows about one channel, in record order.
#include <cstdint>

namespace player {

// Not 0, because 0 is a real offset: the retrigger handler stores it to restart the sample.
constexpr std::uint32_t kNoStart = 0xFFFFFFFFu;  // start_offset: no voice start

struct ChannelState {
  std::uint8_t has_sample;
  std::uint32_t sample_start;  // 24 bits used
  std::uint32_t sample_end;    // 24 bits used
  std::uint32_t loop_start;    // 24 bits used
  std::uint8_t voice_mode;
  std::uint8_t stop_request;
  std::uint8_t new_sample;
  std::uint32_t start_offset;  // kNoStart = no start
  std::uint16_t gus_frequency;
  std::uint16_t gus_volume;
  std::uint8_t gus_pan;
  std::uint8_t volume;
  std::uint8_t tick_volume;
  std::uint8_t panning;
  std::uint8_t tick_panning;
  // A smaller value is a higher note: portamento up subtracts from it, portamento down adds.
  std::int32_t pitch;
  std::int32_t tick_pitch;
  std::uint8_t instrument;
  const std::uint8_t* instrument_data;  // instrument record in the image, or null
  std::int16_t sample_transpose;
  std::uint8_t key_on;
  std::uint16_t fadeout_volume;
  std::uint8_t autovib_pos;
  std::uint8_t autovib_sweep_count;
  std::uint32_t vol_env_point;
  std::uint16_t vol_env_tick;
  std::uint32_t pan_env_point;
  std::uint16_t pan_env_tick;
  std::uint8_t sample_volume;
  std::uint8_t sample_panning;
  std::uint8_t effect;          // 0..51, 0xFF = none
  std::uint8_t volume_command;  // 0..15, 0 = none
  std::int32_t porta_target;
  // 16 times the effect parameter or 256 times the volume column's x, so 0x10 in the one and 1 in
  // the other both give 256.
  std::int32_t porta_speed;
  std::uint8_t volslide_memory;
  std::uint8_t global_volslide_memory;
  std::uint8_t volcol_param;
  std::uint8_t panslide_memory;
  std::uint8_t fine_volup_memory;
  std::uint8_t fine_voldown_memory;
  std::int32_t porta_up_speed;
  std::int32_t porta_down_speed;
  // The fine memories hold the bare parameter and are scaled when applied, by 16 here and by 4 for
  // the extra-fine pair.
  std::uint8_t fine_porta_up_memory;
  std::uint8_t fine_porta_down_memory;
  std::uint8_t xfine_porta_up_memory;
  std::uint8_t xfine_porta_down_memory;
  // Four times a nibble, set from either column; a zero nibble keeps the old value.
  std::uint8_t vibrato_speed;
  std::uint8_t vibrato_pos;
  std::uint8_t vibrato_wave;
  std::uint8_t vibrato_depth;
  std::uint8_t tremolo_speed;
  std::uint8_t tremolo_pos;
  std::uint8_t tremolo_wave;
  std::uint8_t tremolo_depth;
  std::uint8_t loop_count;
  std::uint8_t loop_row;
  std::uint8_t arpeggio_step;
  // 0, then the parameter's high and low digits: 0x47 gives 0, 4, 7.
  std::uint8_t arpeggio_offsets[3];
  std::uint8_t tick_param;
  std::uint8_t retrig_count;
  std::uint8_t retrig_interval;
  std::uint8_t retrig_volume;
  std::uint8_t last_note;
  std::uint8_t offset_memory;
};

}  // namespace player
