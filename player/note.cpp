// The note trigger: from the cells of one pattern entry it strikes a note,
// holds it back for a note delay, only retargets a tone portamento, or
// releases the key; with an instrument number it re-keys the instrument.
#include "player/note.h"

#include "player/player.h"
#include "player/tables.h"

namespace player {

namespace {
constexpr std::uint8_t kVolumeTonePorta = 0xF0;  // volume bytes 0xF0.. are tone portamento
constexpr std::uint16_t kFadeoutFull = 32768;
}  // namespace

void note_trigger(ChannelState& channel) {
  PlayerState& ps = player_state;
  const std::uint8_t n = ps.event_note;
  const std::uint8_t i = ps.event_instrument;
  const std::uint8_t v = ps.event_volume;
  const std::uint8_t e = ps.event_effect;
  const std::uint8_t p = ps.event_param;

  ps.no_restart = (e == effect::tone_porta || e == effect::tone_porta_volslide || v >= kVolumeTonePorta) ? 1 : 0;

  if (i >= 1 && i <= ps.header.instrument_count) channel.instrument = i;
  // A channel that has never had a valid instrument ignores everything.
  if (channel.instrument == 0) return;

  if (n != 0) {
    if (n == kNoteKeyOff) {
      // The release acts through the sustain points and the fade-out; the
      // sample, volume and envelopes run on.
      channel.key_on = 0;
      return;
    }
    channel.last_note = n;
    // Held back: the note-delay handler strikes it at tick p.
    if (e == effect::note_delay && p != 0) return;

    const unsigned k = n - 1u;
    if (ps.no_restart) {
      // Only the target moves; the playing sample and its transpose stay.
      channel.porta_target = note_pitch(k, channel.sample_transpose);
    } else {
      channel.stop_request = 1;
      const std::uint8_t* record =
          reinterpret_cast<const std::uint8_t*>(ps.header.instrument_table[channel.instrument - 1]);
      const MxmInstrument instrument{record};
      const std::uint8_t s = instrument.keymap(k);
      // No sample for this note: the old note is stopped and nothing starts.
      if (s >= instrument.sample_count()) return;

      const MxmSample sample = instrument.sample(s);
      channel.has_sample = 1;
      channel.new_sample = 1;
      channel.sample_start = sample.start_address();
      channel.loop_start = sample.loop_address();
      channel.sample_end = sample.end_address();
      channel.voice_mode = sample.voice_mode();
      if (i != 0) {
        channel.instrument_data = record;
        channel.sample_volume = sample.default_volume();
        channel.sample_panning = sample.default_panning();
      }
      channel.sample_transpose = sample.transpose();
      const std::int32_t pitch = note_pitch(k, channel.sample_transpose);
      channel.pitch = pitch;
      channel.tick_pitch = pitch;
      channel.porta_target = pitch;
      if (e == effect::sample_offset) {
        if (p != 0) channel.offset_memory = p;
        channel.start_offset = 256u * channel.offset_memory;
      } else {
        channel.start_offset = 0;
      }
      channel.vibrato_pos = 0;
      channel.tremolo_pos = 0;
      channel.arpeggio_step = 0;
      channel.retrig_count = 0;
    }
  }

  // Re-key, only with an instrument number.
  if (i == 0) return;
  // The delayed strike keeps the volume and panning that the row left.
  if (ps.delayed_trigger != 1) {
    channel.volume = channel.sample_volume;
    channel.tick_volume = channel.sample_volume;
    if (!(ps.header.flags & kFlagKeepPanning)) {
      channel.panning = channel.sample_panning;
      channel.tick_panning = channel.sample_panning;
    }
  }
  channel.key_on = 1;
  channel.fadeout_volume = kFadeoutFull;
  channel.autovib_pos = 0;
  channel.autovib_sweep_count = 0;
  channel.vol_env_point = 0;
  channel.vol_env_tick = 0;
  channel.pan_env_point = 0;
  channel.pan_env_tick = 0;
}

}  // namespace player
