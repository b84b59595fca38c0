// The shared steps of the effect commands. Integer arithmetic only; every
// pitch change except the tone portamento goes through clamp_pitch.
#include "player/effects_steps.h"

#include "player/mxm_format.h"
#include "player/note.h"
#include "player/player.h"
#include "player/tables.h"

namespace player {

namespace {

constexpr int kMaxVolume = 64;
constexpr int kMaxPanning = 255;

bool linear_mode() { return (player_state.header.flags & kFlagLinear) != 0; }

std::int8_t waveform(std::uint8_t wave, std::uint8_t position) {
  return player_state.waveform_tables[wave & 3][position];
}

// The slide rule of A, 5, 6 and H: the high digit raises, else the low digit
// lowers; with both digits set the high one alone acts.
std::uint8_t slide(std::uint8_t value, std::uint8_t memory) {
  const std::uint8_t up = memory >> 4;
  const std::uint8_t down = memory & 0x0F;
  return up != 0 ? volume_up(value, up) : volume_down(value, down);
}

}  // namespace

std::uint8_t volume_up(std::uint8_t volume, unsigned amount) {
  const unsigned v = volume + amount;
  return static_cast<std::uint8_t>(v > kMaxVolume ? kMaxVolume : v);
}

std::uint8_t volume_down(std::uint8_t volume, unsigned amount) {
  return static_cast<std::uint8_t>(volume > amount ? volume - amount : 0);
}

std::uint8_t panning_up(std::uint8_t panning, unsigned amount) {
  const unsigned p = panning + amount;
  return static_cast<std::uint8_t>(p > kMaxPanning ? kMaxPanning : p);
}

std::uint8_t panning_down(std::uint8_t panning, unsigned amount) {
  return static_cast<std::uint8_t>(panning > amount ? panning - amount : 0);
}

void arpeggio_step(ChannelState& channel) {
  const std::uint8_t k = channel.arpeggio_offsets[channel.arpeggio_step];
  if (linear_mode()) {
    // 32-bit: a sum past an end of the range wraps around before the clamp.
    channel.tick_pitch = clamp_pitch(static_cast<std::int32_t>(std::int64_t{channel.tick_pitch} - 256 * k));
  } else {
    // The period times a 15-bit ratio, as an unsigned 64-bit product; the low
    // 32 bits of the shifted value stand.
    const std::uint64_t product =
        static_cast<std::uint64_t>(static_cast<std::uint32_t>(channel.tick_pitch)) * semitone_ratio[k & 0x0F];
    channel.tick_pitch = clamp_pitch(static_cast<std::int32_t>(static_cast<std::uint32_t>(product >> 15)));
  }
  // The cycle runs on across rows: only a restarted note sets it back to 0.
  channel.arpeggio_step = static_cast<std::uint8_t>((channel.arpeggio_step + 1) % 3);
}

void tone_portamento_step(ChannelState& channel) {
  if (!later_tick()) return;
  if (channel.pitch == channel.porta_target) return;
  // No clamp_pitch here: the pitch stays between its start and the target.
  std::int64_t pitch = channel.pitch;
  if (channel.pitch > channel.porta_target) {
    pitch -= channel.porta_speed;
    if (pitch < channel.porta_target) pitch = channel.porta_target;
  } else {
    pitch += channel.porta_speed;
    if (pitch > channel.porta_target) pitch = channel.porta_target;
  }
  channel.pitch = static_cast<std::int32_t>(pitch);
  channel.tick_pitch = channel.pitch;
}

void vibrato_step(ChannelState& channel) {
  const std::int32_t w = waveform(channel.vibrato_wave, channel.vibrato_pos);
  // Arithmetic shift: rounds toward minus infinity, so the swing is
  // slightly larger downwards.
  const std::int32_t offset = (w * channel.vibrato_depth) >> 3;
  channel.tick_pitch = clamp_pitch(static_cast<std::int32_t>(std::int64_t{channel.tick_pitch} + offset));
  if (later_tick())
    channel.vibrato_pos = static_cast<std::uint8_t>(channel.vibrato_pos + channel.vibrato_speed);
}

void tremolo_step(ChannelState& channel) {
  const std::int32_t w = waveform(channel.tremolo_wave, channel.tremolo_pos);
  const std::int32_t offset = (w * channel.tremolo_depth) >> 6;
  std::int32_t v = channel.tick_volume + offset;
  if (v < 0) v = 0;
  if (v > kMaxVolume) v = kMaxVolume;
  channel.tick_volume = static_cast<std::uint8_t>(v);  // volume itself is not changed
  if (later_tick())
    channel.tremolo_pos = static_cast<std::uint8_t>(channel.tremolo_pos + channel.tremolo_speed);
}

void volume_slide_step(ChannelState& channel) {
  if (!later_tick()) return;
  channel.volume = slide(channel.volume, channel.volslide_memory);
  channel.tick_volume = channel.volume;
}

void global_volume_slide_step(ChannelState& channel) {
  if (!later_tick()) return;
  // A per-channel memory acting on the song-wide value: heard from this
  // channel on, and on the lower channels from the next tick.
  player_state.global_volume = slide(player_state.global_volume, channel.global_volslide_memory);
}

void panning_slide_step(ChannelState& channel) {
  if (!later_tick()) return;
  // The reverse of the volume slide: the high digit moves to the left.
  const std::uint8_t left = channel.panslide_memory >> 4;
  const std::uint8_t right = channel.panslide_memory & 0x0F;
  channel.panning = left != 0 ? panning_down(channel.panning, left) : panning_up(channel.panning, right);
  channel.tick_panning = channel.panning;
}

std::uint8_t retrigger_volume(std::uint8_t volume, std::uint8_t code) {
  const int v = volume;
  int changed = v;
  switch (code & 0x0F) {
    case 0x0: case 0x8: break;
    case 0x1: changed = v - 1; break;
    case 0x2: changed = v - 2; break;
    case 0x3: changed = v - 4; break;
    case 0x4: changed = v - 8; break;
    case 0x5: changed = v - 16; break;
    case 0x6: changed = (v + v / 4) / 2; break;  // about 5v/8
    case 0x7: changed = v / 2; break;
    case 0x9: changed = v + 1; break;
    case 0xA: changed = v + 2; break;
    case 0xB: changed = v + 4; break;
    case 0xC: changed = v + 8; break;
    case 0xD: changed = v + 16; break;
    case 0xE: changed = v + v / 2; break;
    case 0xF: changed = 2 * v; break;
  }
  if (changed < 0) changed = 0;
  if (changed > kMaxVolume) changed = kMaxVolume;
  return static_cast<std::uint8_t>(changed);
}

void multi_retrigger_step(ChannelState& channel) {
  const std::uint8_t n = channel.retrig_count;
  channel.retrig_count = static_cast<std::uint8_t>(n + 1);
  // The count runs 0..y before it matches, so after the first retrigger at
  // tick y the next ones come every y + 1 ticks.
  if (n != channel.retrig_interval) return;
  channel.retrig_count = 0;
  channel.start_offset = 0;  // the output stage restarts the sample from its start
  channel.volume = retrigger_volume(channel.volume, channel.retrig_volume);
  channel.tick_volume = channel.volume;
}

bool at_tick_param(const ChannelState& channel) {
  const PlayerState& ps = player_state;
  // A parameter of 0 acts on the row's first tick (first_tick = 1, tick 0)
  // only, not again on tick 0 of a pattern-delay repetition. A parameter of
  // 1 or more acts on the later tick with that number.
  if (ps.first_tick) return channel.tick_param == 0;
  return channel.tick_param != 0 && ps.tick == channel.tick_param;
}

void note_delay_step(ChannelState& channel) {
  PlayerState& ps = player_state;
  if (!later_tick() || channel.tick_param == 0 || ps.tick != channel.tick_param) return;
  // Strike the held-back note now, keeping the volume and panning that the
  // row left (the trigger skips the sample defaults on a delayed strike).
  ps.delayed_trigger = 1;
  ps.event_note = channel.last_note;
  ps.event_instrument = channel.instrument;
  ps.event_volume = 0;
  ps.event_effect = kEffectNone;
  note_trigger(channel);
}

void pattern_loop(ChannelState& channel, std::uint8_t x) {
  PlayerState& ps = player_state;
  if (x == 0) {
    channel.loop_row = static_cast<std::uint8_t>(ps.row);
    return;
  }
  channel.loop_count = static_cast<std::uint8_t>(channel.loop_count + 1);
  if (channel.loop_count <= x) {
    // Back to the loop start in the same order; the loop body plays x + 1 times.
    ps.next_row = channel.loop_row;
    ps.next_order = static_cast<std::int32_t>(ps.order);
  } else {
    channel.loop_count = 0;
    channel.loop_row = static_cast<std::uint8_t>(ps.row + 1);
  }
}

}  // namespace player
