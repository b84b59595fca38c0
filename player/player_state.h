#pragma once
// PlayerState, the player's one static workspace: the song position, the
// timer scheduler's fields, the card's port and the channels. The player and
// the card access both read it.
#include <cstdint>

#include "platform/far_pointer.h"
#include "player/channel.h"
#include "player/mxm_format.h"

namespace player {

struct StackPointer {
  std::uint32_t offset;
  std::uint16_t selector;
};

struct PlayerState {
  std::uint8_t global_volume;
  std::uint8_t master_volume;
  std::uint8_t sync_value;
  std::uint8_t tick;
  std::uint8_t speed;
  std::uint8_t first_tick;
  std::uint32_t row;
  const std::uint8_t* pattern_pos;
  std::uint32_t pattern_rows;
  std::uint32_t order;
  std::int32_t next_order;  // -1 = no jump pending
  std::uint32_t next_row;
  std::uint8_t pattern_delay;
  std::uint8_t event_note;
  std::uint8_t event_instrument;
  std::uint8_t event_volume;
  std::uint8_t event_effect;
  std::uint8_t event_param;
  std::uint8_t delayed_trigger;
  platform::FarPointer old_timer_vector;
  StackPointer interrupted_stack;
  std::uint32_t chain_counter;
  std::uint32_t slice_length;
  std::uint32_t clock_base;
  std::uint32_t tick_busy;
  std::uint32_t timer_period;
  std::uint32_t period_remaining;
  std::uint16_t data_selector;
  std::uint32_t max_slice;
  std::uint32_t gus_port;  // 0 = no card
  std::uint32_t active_voices;
  std::uint8_t no_restart;
  MxmHeader header;
  std::uint16_t volume_table[257];
  ChannelState channels[32];
  std::uint8_t interrupt_stack[1024];
  std::int8_t waveform_tables[4][256];
};

// The one player state, static, all zero at program start.
extern PlayerState player_state;

// Clears the whole state, as at program start (for a fresh run or test).
void player_reset_state();

}  // namespace player
