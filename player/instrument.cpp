// The per-tick instrument stage of one channel: the master, global and
// fade-out volume, the fade-out's progress after a key release, the volume
// and panning envelopes and the auto-vibrato, in that order. It reads the
// instrument record in place in the module image.
#include "player/instrument.h"

#include "player/mxm_format.h"
#include "player/player.h"
#include "player/tables.h"

namespace player {

namespace {

// One step of an envelope walk: the value at (point, tick), and the state
// moved on by one tick.
std::uint8_t envelope_walk(const MxmEnvelope& env, std::uint32_t& point, std::uint16_t& tick,
                           std::uint8_t key_on) {
  // The loop jump needs a tick above 0: the loop end point's value is used
  // for one tick, and the walk goes on one tick into the loop start's
  // segment (tick 1, not 0).
  if (tick != 0 && point == env.loop_end()) point = env.loop_start();

  // The end point holds for good.
  if (point == env.end()) return static_cast<std::uint8_t>(env.value(point));

  const std::int32_t from = env.value(point);
  const std::int16_t difference = static_cast<std::int16_t>(env.value(point + 1) - env.value(point));
  const std::int32_t length = env.length(point);
  // Full-width product, division truncating toward zero, sum cut to 8 bits.
  const std::uint8_t e = static_cast<std::uint8_t>(from + difference * static_cast<std::int32_t>(tick) / length);

  // The sustain holds only at the sustain point itself (tick 0), while the
  // key is held.
  const bool sustained = tick == 0 && key_on == 1 && point == env.sustain();
  if (!sustained) {
    tick = static_cast<std::uint16_t>(tick + 1);
    if (tick >= env.length(point)) {
      tick = 0;
      ++point;
    }
  }
  return e;
}

}  // namespace

void instrument_tick(ChannelState& channel) {
  const PlayerState& ps = player_state;
  const MxmInstrument instrument{channel.instrument_data};

  // Volume scaling. With every input full (64, 64, 64, 32768) a channel
  // volume of 64 becomes 128: the final volume runs 0..128. The fade-out
  // used is the one from before this tick's fade step.
  std::uint8_t v = channel.tick_volume;
  v = static_cast<std::uint8_t>(static_cast<std::uint16_t>(v * ps.master_volume) >> 6);
  const std::uint16_t scaled = static_cast<std::uint16_t>(v * ps.global_volume);
  v = static_cast<std::uint8_t>((static_cast<std::uint32_t>(scaled) * channel.fadeout_volume) >> 20);
  channel.tick_volume = v;

  // Fade-out: after the key release, every tick, down to 0.
  if (channel.key_on == 0) {
    const std::uint16_t fadeout = instrument.fadeout();
    channel.fadeout_volume =
        static_cast<std::uint16_t>(channel.fadeout_volume > fadeout ? channel.fadeout_volume - fadeout : 0);
  }

  // Volume envelope.
  const std::uint8_t volume_e =
      envelope_walk(instrument.volume_envelope(), channel.vol_env_point, channel.vol_env_tick, channel.key_on);
  channel.tick_volume = static_cast<std::uint8_t>((static_cast<unsigned>(volume_e) * channel.tick_volume) >> 6);

  // Panning envelope: 32 is the centre; the swing is scaled by the distance
  // to the nearer edge, so the result stays within 0..255.
  const std::uint8_t panning_e =
      envelope_walk(instrument.panning_envelope(), channel.pan_env_point, channel.pan_env_tick, channel.key_on);
  const std::int32_t p = channel.tick_panning;
  const std::int32_t d = static_cast<std::int32_t>(panning_e) - 32;
  const std::int32_t room = p < 128 ? p : 255 - p;
  // Arithmetic shift: the division by 32 rounds toward minus infinity.
  channel.tick_panning = static_cast<std::uint8_t>(p + ((d * room) >> 5));

  // Auto-vibrato, both factors as signed 8-bit numbers.
  const std::int8_t w = ps.waveform_tables[instrument.autovib_wave()][channel.autovib_pos];
  const std::int8_t depth = static_cast<std::int8_t>(instrument.autovib_depth());
  std::int8_t a = static_cast<std::int8_t>((w * depth) >> 4);
  const std::uint8_t sweep = instrument.autovib_sweep();
  if (channel.autovib_sweep_count < sweep) {
    // Grows over the sweep; truncated toward zero.
    a = static_cast<std::int8_t>(a * static_cast<std::int32_t>(channel.autovib_sweep_count) / sweep);
    channel.autovib_sweep_count = static_cast<std::uint8_t>(channel.autovib_sweep_count + 1);
  }
  // A positive amplitude raises the note (a smaller pitch is higher). The
  // clamp holds the pitch within the module's limits even when a is 0; a
  // difference past an end of the 32-bit range wraps around before it.
  channel.tick_pitch = clamp_pitch(static_cast<std::int32_t>(std::int64_t{channel.tick_pitch} - a));
  channel.autovib_pos = static_cast<std::uint8_t>(channel.autovib_pos + instrument.autovib_rate());
}

}  // namespace player
