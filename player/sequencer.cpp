// The sequencer tick: resets the channels' working values, counts the tick,
// on a new row moves through the order list and reads the packed row (note
// trigger and row-start handlers per channel), then runs the per-tick work
// of every channel and converts its values for the card.
#include "player/sequencer.h"

#include "player/effects.h"
#include "player/instrument.h"
#include "player/mxm_format.h"
#include "player/note.h"
#include "player/player.h"
#include "player/tables.h"

namespace player {

namespace {

constexpr std::int32_t kNoJump = -1;

// Walks past `rows` rows from `pos` without looking at the channel bits.
const std::uint8_t* skip_rows(const std::uint8_t* pos, std::uint32_t rows) {
  while (rows != 0) {
    const std::uint8_t flag = *pos++;
    if (flag == 0)
      --rows;
    else
      pos += entry_cell_bytes(flag);
  }
  return pos;
}

void change_order() {
  PlayerState& ps = player_state;
  const std::uint32_t channel_count = ps.header.channel_count;

  // A jump within the same order (a pattern loop) keeps the loop counters.
  if (ps.next_order != static_cast<std::int32_t>(ps.order)) {
    for (std::uint32_t c = 0; c < channel_count; ++c) {
      ps.channels[c].loop_count = 0;
      ps.channels[c].loop_row = 0;
    }
  }

  std::uint32_t target = static_cast<std::uint32_t>(ps.next_order);
  if (target >= ps.header.song_length) target = ps.header.restart_position;
  ps.order = target;
  ps.next_order = kNoJump;

  const auto* pattern = reinterpret_cast<const std::uint8_t*>(ps.header.pattern_table[ps.header.order_table[target]]);
  ps.pattern_rows = read_u32(pattern + pattern_offset::row_count);
  // A break or loop to a row the pattern does not have begins the pattern
  // at row 0: walking past its last row would read beyond its data.
  if (ps.next_row >= ps.pattern_rows) ps.next_row = 0;
  ps.row = ps.next_row;
  ps.pattern_pos = skip_rows(pattern + pattern_offset::rows, ps.next_row);
  ps.next_row = 0;
}

void read_row() {
  PlayerState& ps = player_state;
  const std::uint8_t* pos = ps.pattern_pos;
  for (std::uint32_t c = 0; c < ps.header.channel_count; ++c) {
    ChannelState& channel = ps.channels[c];
    ps.event_note = 0;
    ps.event_instrument = 0;
    ps.event_volume = 0;
    ps.event_effect = 0;
    ps.event_param = 0;
    channel.effect = kEffectNone;

    const std::uint8_t flag = *pos;
    if (flag == 0 || (flag & kEntryChannelMask) != c) {
      channel.volume_command = 0;  // no entry: no volume command during this row
      continue;
    }
    ++pos;
    if (flag & kEntryNote) {
      ps.event_note = *pos++;
      ps.event_instrument = *pos++;
    }
    if (flag & kEntryVolume) ps.event_volume = *pos++;
    if (flag & kEntryEffect) {
      ps.event_effect = *pos++;
      ps.event_param = *pos++;
    }

    ps.delayed_trigger = 0;
    note_trigger(channel);

    channel.volume_command = static_cast<std::uint8_t>(ps.event_volume >> 4);
    ps.event_volume = static_cast<std::uint8_t>(ps.event_volume & 0x0F);
    effect_dispatch(kSlotRowVolume + channel.volume_command, channel);

    // Effect numbers 52 and above are no effect.
    if (ps.event_effect < kEffectCount) {
      channel.effect = ps.event_effect;
      effect_dispatch(kSlotRowEffect + ps.event_effect, channel);
    }
  }
  ++pos;  // the row's terminating zero byte
  ps.pattern_pos = pos;
}

}  // namespace

void sequencer_tick() {
  PlayerState& ps = player_state;
  const std::uint32_t channel_count = ps.header.channel_count;

  // A. Working values start from the persistent ones.
  ps.first_tick = 0;
  for (std::uint32_t c = 0; c < channel_count; ++c) {
    ChannelState& channel = ps.channels[c];
    channel.tick_volume = channel.volume;
    channel.tick_panning = channel.panning;
    channel.tick_pitch = channel.pitch;
  }

  // B. Tick counting; a new row when the tick reaches the speed in force now.
  ps.tick = static_cast<std::uint8_t>(ps.tick + 1);
  if (ps.tick == ps.speed) {
    ps.tick = 0;
    if (ps.pattern_delay != 0) {
      // The row repeats without being read again.
      --ps.pattern_delay;
    } else {
      ps.first_tick = 1;
      ++ps.row;
      bool jump = ps.next_order != kNoJump;
      if (!jump && ps.row >= ps.pattern_rows) {
        ps.next_order = static_cast<std::int32_t>(ps.order + 1);
        ps.next_row = 0;
        jump = true;
      }
      // C. Order change.
      if (jump) change_order();
      // D. Row read.
      read_row();
    }
  }

  // E. Per-tick pass.
  for (std::uint32_t c = 0; c < channel_count; ++c) {
    ChannelState& channel = ps.channels[c];
    effect_dispatch(kSlotTickVolume + channel.volume_command, channel);
    if (channel.effect < kEffectCount) effect_dispatch(kSlotTickEffect + channel.effect, channel);
    if (channel.instrument_data != nullptr) instrument_tick(channel);
    channel_output_values(channel);
  }
}

}  // namespace player
