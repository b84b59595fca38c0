// A stand-in for the sequencer's tick counting around the effect handlers.
#include "tests/support/effects_rows.h"

#include "player/effects.h"
#include "player/mxm_format.h"
#include "player/player.h"

namespace effects_test {

using player::ChannelState;
using player::player_state;

void reset_tick_values(ChannelState& channel) {
  channel.tick_volume = channel.volume;
  channel.tick_panning = channel.panning;
  channel.tick_pitch = channel.pitch;
}

void row_start(ChannelState& channel, const Cells& cells) {
  player::PlayerState& ps = player_state;
  ps.event_volume = cells.volume;
  ps.event_effect = cells.effect;
  ps.event_param = cells.param;
  // An effect number out of range leaves this in place, so a former row's effect cannot carry on.
  channel.effect = player::kEffectNone;
  // The high four bits are the command and the low four its x: 0x4A gives command 4, x 10.
  channel.volume_command = static_cast<std::uint8_t>(ps.event_volume >> 4);
  ps.event_volume = static_cast<std::uint8_t>(ps.event_volume & 0x0F);
  player::effect_dispatch(player::kSlotRowVolume + channel.volume_command, channel);
  if (ps.event_effect < player::kEffectCount) {
    channel.effect = ps.event_effect;
    player::effect_dispatch(player::kSlotRowEffect + channel.effect, channel);
  }
}

void tick_pass(ChannelState& channel) {
  player::effect_dispatch(player::kSlotTickVolume + channel.volume_command, channel);
  if (channel.effect < player::kEffectCount)
    player::effect_dispatch(player::kSlotTickEffect + channel.effect, channel);
}

unsigned play_row(ChannelState& channel, const Cells& cells, const TickObserver& observe) {
  player::PlayerState& ps = player_state;
  unsigned played = 0;
  const auto one_tick = [&] {
    tick_pass(channel);
    if (observe) observe(played, channel);
    // Cleared only after the observer has seen it, and before the next tick.
    channel.start_offset = player::kNoStart;  // taken by the output stage
    ++played;
  };

  reset_tick_values(channel);
  ps.tick = 0;
  ps.first_tick = 1;
  row_start(channel, cells);
  one_tick();
  for (;;) {
    // speed is read again at each step, so a change made by this row's effect already counts. At
    // speed 1 or 0 the loop is skipped and only tick 0 plays.
    for (ps.tick = 1; ps.tick < ps.speed; ++ps.tick) {
      reset_tick_values(channel);
      ps.first_tick = 0;
      one_tick();
    }
    if (ps.pattern_delay == 0) break;
    // Counts the delay down to zero: speed 6 with a delay of 2 plays 3 * 6 = 18 ticks.
    --ps.pattern_delay;
    ps.tick = 0;
    // A repetition restarts at tick 0 without row_start, and first_tick 0 lets handlers tell it
    // from the row's real start.
    ps.first_tick = 0;
    reset_tick_values(channel);
    one_tick();
  }
  ps.tick = 0;
  return played;
}

}  // namespace effects_test
