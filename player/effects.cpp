// The effect engine: the handlers of the main, extended and volume-column
// commands and the 136-slot table through which the sequencer runs them.
// Row-start handlers read the effect parameter from event_param and the
// volume column's x from event_volume (its low four bits); per-tick handlers
// read only the channel's and the player's fields.
#include "player/effects.h"

#include "player/effects_steps.h"
#include "player/player.h"
#include "player/tables.h"

namespace player {

namespace {

using Handler = void (*)(ChannelState&);

PlayerState& ps() { return player_state; }
std::uint8_t param() { return player_state.event_param; }
std::uint8_t param_x() { return static_cast<std::uint8_t>(player_state.event_param >> 4); }
std::uint8_t param_y() { return static_cast<std::uint8_t>(player_state.event_param & 0x0F); }
std::uint8_t volcol_x() { return static_cast<std::uint8_t>(player_state.event_volume & 0x0F); }

void set_volume(ChannelState& c, std::uint8_t v) { c.volume = c.tick_volume = v; }
void set_panning(ChannelState& c, std::uint8_t p) { c.panning = c.tick_panning = p; }
// Pitch sums are 32-bit: one that passes an end of the range wraps around
// before the clamp sees it.
void set_pitch(ChannelState& c, std::int64_t p) {
  c.pitch = c.tick_pitch = clamp_pitch(static_cast<std::int32_t>(p));
}

// ---- Row start, effect column (parameter in event_param) ----

void row_arpeggio(ChannelState& c) {
  // Parameter 0 is "no effect": nothing runs on the row's ticks.
  if (param() == 0) c.effect = kEffectNone;
  c.arpeggio_offsets[0] = 0;
  c.arpeggio_offsets[1] = param_x();
  c.arpeggio_offsets[2] = param_y();
}
void row_porta_up(ChannelState& c) {
  if (param() != 0) c.porta_up_speed = 16 * param();
}
void row_porta_down(ChannelState& c) {
  if (param() != 0) c.porta_down_speed = 16 * param();
}
void row_tone_porta(ChannelState& c) {
  if (param() != 0) c.porta_speed = 16 * param();
}
void row_vibrato(ChannelState& c) {
  if (param_y() != 0) c.vibrato_depth = static_cast<std::uint8_t>(4 * param_y());
  if (param_x() != 0) c.vibrato_speed = static_cast<std::uint8_t>(4 * param_x());
}
// A, 5 and 6 share one memory; 5 keeps the tone portamento's speed.
void row_volume_slide(ChannelState& c) {
  if (param() != 0) c.volslide_memory = param();
}
void row_tremolo(ChannelState& c) {
  if (param_y() != 0) c.tremolo_depth = static_cast<std::uint8_t>(4 * param_y());
  if (param_x() != 0) c.tremolo_speed = static_cast<std::uint8_t>(4 * param_x());
}
void row_set_panning(ChannelState& c) { set_panning(c, param()); }
void row_position_jump(ChannelState&) {
  // Always overwrites a pending jump; the sequencer turns an order beyond
  // the song into the restart order.
  ps().next_order = param();
  ps().next_row = 0;
}
void row_set_volume(ChannelState& c) { set_volume(c, param() > 64 ? 64 : param()); }
void row_pattern_break(ChannelState&) {
  // Keeps a jump order already pending (B in a lower channel). The digits
  // are taken as they are: 0xAF gives row 115.
  if (ps().next_order == -1) ps().next_order = static_cast<std::int32_t>(ps().order + 1);
  ps().next_row = 10u * param_x() + param_y();
}
void row_speed_tempo(ChannelState&) {
  if (param() >= 32)
    ps().timer_period = kTempoDividend / param();
  else if (param() != 0)
    ps().speed = param();
}
void row_global_volume(ChannelState&) { ps().global_volume = param() > 64 ? 64 : param(); }
void row_global_volume_slide(ChannelState& c) {
  if (param() != 0) c.global_volslide_memory = param();
}
// K, E9, EC and ED share tick_param; the extended commands' parameter byte
// already holds x alone.
void row_tick_param(ChannelState& c) { c.tick_param = param(); }
void row_panning_slide(ChannelState& c) {
  if (param() != 0) c.panslide_memory = param();
}
void row_multi_retrigger(ChannelState& c) {
  if (param() == 0) return;
  c.retrig_interval = param_y();
  c.retrig_volume = param_x();
  c.retrig_count = 0;
}
void row_set_sync(ChannelState&) { ps().sync_value = param(); }
void row_extra_fine_porta(ChannelState& c) {
  if (param_x() == 1) {
    if (param_y() != 0) c.xfine_porta_up_memory = param_y();
    set_pitch(c, std::int64_t{c.pitch} - 4 * c.xfine_porta_up_memory);
  } else if (param_x() == 2) {
    if (param_y() != 0) c.xfine_porta_down_memory = param_y();
    set_pitch(c, std::int64_t{c.pitch} + 4 * c.xfine_porta_down_memory);
  }
}

// ---- Row start, extended commands (x in event_param) ----

void row_fine_porta_up(ChannelState& c) {
  if (param() != 0) c.fine_porta_up_memory = param();
  set_pitch(c, std::int64_t{c.pitch} - 16 * c.fine_porta_up_memory);
}
void row_fine_porta_down(ChannelState& c) {
  if (param() != 0) c.fine_porta_down_memory = param();
  set_pitch(c, std::int64_t{c.pitch} + 16 * c.fine_porta_down_memory);
}
void row_vibrato_wave(ChannelState& c) { c.vibrato_wave = param() & 3; }
void row_pattern_loop(ChannelState& c) { pattern_loop(c, param()); }
void row_tremolo_wave(ChannelState& c) { c.tremolo_wave = param() & 3; }
void row_fine_panning(ChannelState& c) { set_panning(c, static_cast<std::uint8_t>(17 * param())); }
void row_fine_volume_up(ChannelState& c) {
  if (param() != 0) c.fine_volup_memory = param();
  set_volume(c, volume_up(c.volume, c.fine_volup_memory));
}
void row_fine_volume_down(ChannelState& c) {
  if (param() != 0) c.fine_voldown_memory = param();
  set_volume(c, volume_down(c.volume, c.fine_voldown_memory));
}
void row_pattern_delay(ChannelState&) { ps().pattern_delay = param(); }
void row_sync_nibble(ChannelState&) { ps().sync_value = param(); }

// ---- Row start, volume column (x in event_volume) ----

void vol_set_volume(ChannelState& c) {
  // Bytes 0x10..0x4F: the byte less 16.
  set_volume(c, static_cast<std::uint8_t>(16 * c.volume_command + volcol_x() - 16));
}
void vol_set_volume_64(ChannelState& c) { set_volume(c, 64); }  // 0x50..0x5F, whatever x is
// 6x, 7x, Dx and Ex keep x for the later ticks, also when it is 0.
void vol_slide_param(ChannelState& c) { c.volcol_param = volcol_x(); }
void vol_fine_down(ChannelState& c) { set_volume(c, volume_down(c.volume, volcol_x())); }
void vol_fine_up(ChannelState& c) { set_volume(c, volume_up(c.volume, volcol_x())); }
void vol_vibrato_speed(ChannelState& c) {
  if (volcol_x() != 0) c.vibrato_speed = static_cast<std::uint8_t>(4 * volcol_x());
}
void vol_vibrato_depth(ChannelState& c) {
  if (volcol_x() != 0) c.vibrato_depth = static_cast<std::uint8_t>(4 * volcol_x());
}
void vol_set_panning(ChannelState& c) { set_panning(c, static_cast<std::uint8_t>(17 * volcol_x())); }
void vol_tone_porta(ChannelState& c) {
  if (volcol_x() != 0) c.porta_speed = 256 * volcol_x();
}

// ---- Every tick, effect column ----

void tick_porta_up(ChannelState& c) {
  if (later_tick()) set_pitch(c, std::int64_t{c.pitch} - c.porta_up_speed);
}
void tick_porta_down(ChannelState& c) {
  if (later_tick()) set_pitch(c, std::int64_t{c.pitch} + c.porta_down_speed);
}
void tick_tone_porta_volume_slide(ChannelState& c) {
  tone_portamento_step(c);
  volume_slide_step(c);
}
void tick_vibrato_volume_slide(ChannelState& c) {
  vibrato_step(c);
  volume_slide_step(c);
}
void tick_key_off(ChannelState& c) {
  // Parameter 0 releases the key on the row's first tick.
  if (at_tick_param(c)) c.key_on = 0;
}
void tick_retrigger(ChannelState& c) {
  if (c.tick_param != 0 && ps().tick % c.tick_param == 0) c.start_offset = 0;
}
void tick_note_cut(ChannelState& c) {
  // Parameter 0 cuts on the row's first tick.
  if (at_tick_param(c)) set_volume(c, 0);
}

// ---- Every tick, volume column ----

void tick_vol_slide_down(ChannelState& c) {
  if (later_tick()) set_volume(c, volume_down(c.volume, c.volcol_param));
}
void tick_vol_slide_up(ChannelState& c) {
  if (later_tick()) set_volume(c, volume_up(c.volume, c.volcol_param));
}
void tick_vol_pan_left(ChannelState& c) {
  if (later_tick()) set_panning(c, panning_down(c.panning, c.volcol_param));
}
void tick_vol_pan_right(ChannelState& c) {
  if (later_tick()) set_panning(c, panning_up(c.panning, c.volcol_param));
}

// The slot table. A null entry is an empty slot.
constexpr Handler kHandlers[kSlotCount] = {
    // ---- 0..51: row start, effect column (slot = effect) ----
    row_arpeggio,             //  0  0 arpeggio
    row_porta_up,             //  1  1 portamento up
    row_porta_down,           //  2  2 portamento down
    row_tone_porta,           //  3  3 tone portamento
    row_vibrato,              //  4  4 vibrato
    row_volume_slide,         //  5  5 tone portamento + volume slide
    row_volume_slide,         //  6  6 vibrato + volume slide
    row_tremolo,              //  7  7 tremolo
    row_set_panning,          //  8  8 set panning
    nullptr,                  //  9  9 sample offset (applied by the note trigger)
    row_volume_slide,         // 10  A volume slide
    row_position_jump,        // 11  B position jump
    row_set_volume,           // 12  C set volume
    row_pattern_break,        // 13  D pattern break
    nullptr,                  // 14  E (extended commands are 36..51)
    row_speed_tempo,          // 15  F speed / tempo
    row_global_volume,        // 16  G global volume
    row_global_volume_slide,  // 17  H global volume slide
    nullptr,                  // 18  I
    nullptr,                  // 19  J
    row_tick_param,           // 20  K key off
    nullptr,                  // 21  L
    nullptr,                  // 22  M
    nullptr,                  // 23  N
    nullptr,                  // 24  O
    row_panning_slide,        // 25  P panning slide
    nullptr,                  // 26  Q
    row_multi_retrigger,      // 27  R multi-retrigger
    row_set_sync,             // 28  S set sync value
    nullptr,                  // 29  T
    nullptr,                  // 30  U
    nullptr,                  // 31  V
    nullptr,                  // 32  W
    row_extra_fine_porta,     // 33  X extra-fine portamento
    nullptr,                  // 34  Y
    nullptr,                  // 35  Z
    nullptr,                  // 36  E0
    row_fine_porta_up,        // 37  E1 fine portamento up
    row_fine_porta_down,      // 38  E2 fine portamento down
    nullptr,                  // 39  E3
    row_vibrato_wave,         // 40  E4 vibrato waveform
    nullptr,                  // 41  E5
    row_pattern_loop,         // 42  E6 pattern loop
    row_tremolo_wave,         // 43  E7 tremolo waveform
    row_fine_panning,         // 44  E8 set panning
    row_tick_param,           // 45  E9 retrigger
    row_fine_volume_up,       // 46  EA fine volume up
    row_fine_volume_down,     // 47  EB fine volume down
    row_tick_param,           // 48  EC note cut
    row_tick_param,           // 49  ED note delay (the note is held back by the trigger)
    row_pattern_delay,        // 50  EE pattern delay
    row_sync_nibble,          // 51  EF set sync value

    // ---- 52..67: row start, volume column (slot = 52 + command) ----
    nullptr,                  // 52  0x none
    vol_set_volume,           // 53  1x set volume 0..15
    vol_set_volume,           // 54  2x set volume 16..31
    vol_set_volume,           // 55  3x set volume 32..47
    vol_set_volume,           // 56  4x set volume 48..63
    vol_set_volume_64,        // 57  5x set volume 64
    vol_slide_param,          // 58  6x volume slide down
    vol_slide_param,          // 59  7x volume slide up
    vol_fine_down,            // 60  8x fine volume down
    vol_fine_up,              // 61  9x fine volume up
    vol_vibrato_speed,        // 62  Ax vibrato speed
    vol_vibrato_depth,        // 63  Bx vibrato
    vol_set_panning,          // 64  Cx set panning
    vol_slide_param,          // 65  Dx panning slide left
    vol_slide_param,          // 66  Ex panning slide right
    vol_tone_porta,           // 67  Fx tone portamento

    // ---- 68..119: every tick, effect column (slot = 68 + effect) ----
    arpeggio_step,                 //  68  0 arpeggio
    tick_porta_up,                 //  69  1 portamento up
    tick_porta_down,               //  70  2 portamento down
    tone_portamento_step,          //  71  3 tone portamento
    vibrato_step,                  //  72  4 vibrato
    tick_tone_porta_volume_slide,  //  73  5 tone portamento + volume slide
    tick_vibrato_volume_slide,     //  74  6 vibrato + volume slide
    tremolo_step,                  //  75  7 tremolo
    nullptr,                       //  76  8
    nullptr,                       //  77  9
    volume_slide_step,             //  78  A volume slide
    nullptr,                       //  79  B
    nullptr,                       //  80  C
    nullptr,                       //  81  D
    nullptr,                       //  82  E
    nullptr,                       //  83  F
    nullptr,                       //  84  G
    global_volume_slide_step,      //  85  H global volume slide
    nullptr,                       //  86  I
    nullptr,                       //  87  J
    tick_key_off,                  //  88  K key off
    nullptr,                       //  89  L
    nullptr,                       //  90  M
    nullptr,                       //  91  N
    nullptr,                       //  92  O
    panning_slide_step,            //  93  P panning slide
    nullptr,                       //  94  Q
    multi_retrigger_step,          //  95  R multi-retrigger
    nullptr,                       //  96  S
    nullptr,                       //  97  T
    nullptr,                       //  98  U
    nullptr,                       //  99  V
    nullptr,                       // 100  W
    nullptr,                       // 101  X
    nullptr,                       // 102  Y
    nullptr,                       // 103  Z
    nullptr,                       // 104  E0
    nullptr,                       // 105  E1
    nullptr,                       // 106  E2
    nullptr,                       // 107  E3
    nullptr,                       // 108  E4
    nullptr,                       // 109  E5
    nullptr,                       // 110  E6
    nullptr,                       // 111  E7
    nullptr,                       // 112  E8
    tick_retrigger,                // 113  E9 retrigger
    nullptr,                       // 114  EA
    nullptr,                       // 115  EB
    tick_note_cut,                 // 116  EC note cut
    note_delay_step,               // 117  ED note delay
    nullptr,                       // 118  EE
    nullptr,                       // 119  EF

    // ---- 120..135: every tick, volume column (slot = 120 + command) ----
    nullptr,                  // 120  0x
    nullptr,                  // 121  1x
    nullptr,                  // 122  2x
    nullptr,                  // 123  3x
    nullptr,                  // 124  4x
    nullptr,                  // 125  5x
    tick_vol_slide_down,      // 126  6x volume slide down
    tick_vol_slide_up,        // 127  7x volume slide up
    nullptr,                  // 128  8x
    nullptr,                  // 129  9x
    nullptr,                  // 130  Ax
    vibrato_step,             // 131  Bx vibrato
    nullptr,                  // 132  Cx
    tick_vol_pan_left,        // 133  Dx panning slide left
    tick_vol_pan_right,       // 134  Ex panning slide right
    tone_portamento_step,     // 135  Fx tone portamento
};

static_assert(kSlotRowVolume == kEffectCount && kSlotTickEffect == kSlotRowVolume + 16 &&
              kSlotTickVolume == kSlotTickEffect + kEffectCount && kSlotCount == kSlotTickVolume + 16);

}  // namespace

void effect_dispatch(unsigned slot, ChannelState& channel) {
  if (slot >= kSlotCount) return;
  const Handler handler = kHandlers[slot];
  if (handler != nullptr) handler(channel);
}

}  // namespace player
