#pragma once
// PlayerState, the player's one static workspace, and the player's seven
// operations.
#include <cstddef>
#include <cstdint>

#include "platform/machine.h"
#include "player/channel.h"
#include "player/mxm_format.h"

namespace player {

constexpr std::uint32_t kPortSourceDirect = 0x80000000u;  // bits 0..30 hold the port
constexpr std::uint32_t kLongestSlice = 65536;
constexpr std::uint32_t kTempoDividend = 2983615;  // timer_period = this / tempo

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

// Takes the module image (the whole MXM file, `image_length` bytes, kept in
// place by the caller). 1 when accepted; 0 for a wrong magic and for an image
// that would make the player read or write outside the image or its records.
std::uint32_t player_load(std::uint32_t port_source, std::uint32_t longest_slice,
                          std::uint8_t* image, std::size_t image_length);
void player_start(std::uint32_t start_order);
void player_stop();
void player_set_volume(std::uint8_t volume);
std::uint8_t player_get_sync();
std::uint16_t player_get_position();
std::uint32_t player_get_clock();

// Clears the whole state, as at program start (for a fresh run or test).
void player_reset_state();

}  // namespace player
