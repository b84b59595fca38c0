// Impulse Tracker's effects as MXM cells. libxmp gives them as it gives
// Scream Tracker's (whose effects Impulse Tracker took over, the volume
// slides and portamentos with their fine forms in the parameter), with
// numbers of its own for what Impulse Tracker added, and the volume column
// as a secondary effect. Each effect's own memory of a parameter of 0 (D, K
// and L share one, E and F another) is filled in before this
// (foreign_to_module).
#include "tools/tracker/foreign_effects.h"

#include <algorithm>

#include "player/mxm_format.h"
#include "tools/writers/mxm_builder.h"

namespace tracker {
namespace {

namespace effect = player::effect;

// Cxx names its row in hexadecimal, the MXM's break in two decimal digits.
MappedEffect pattern_break(std::uint8_t row) {
  if (row >= 160) return lost_effect("Cxx, a break to row " + std::to_string(row));
  return effect_cell(effect::pattern_break, static_cast<std::uint8_t>((row / 10) << 4 | row % 10));
}

MappedEffect special(std::uint8_t p) {
  const unsigned sub = p >> 4;
  const auto x = static_cast<std::uint8_t>(p & 15);
  switch (sub) {
    case 0x3: return x ? lost_effect("S1x, glissando") : no_effect();  // libxmp gives it as E3x
    case 0x4: case 0x7: return effect_cell(effect::E(sub), static_cast<std::uint8_t>(x & 3));
    case 0x6: case 0xC: case 0xD: return effect_cell(effect::E(sub), x);
    case 0xE: return lost_effect("S6x, a delay of ticks");  // libxmp gives it as EEx, SEx as a number of its own
    default: return lost_effect(std::string("S") + hex_digit(sub) + "x");
  }
}

// Wxy slides the global volume as Dxy slides a channel's, in Impulse
// Tracker's 128 steps: half as many of the MXM's 64.
MappedEffect global_volume_slide(std::uint8_t p) {
  const unsigned x = p >> 4, y = p & 15;
  if ((x == 0xF && y) || (y == 0xF && x)) return lost_effect("WxF and WFx, fine global volume slides");
  if (p == 0) return no_effect();
  const unsigned by = ((y ? y : x) + 1) / 2;
  MappedEffect out = effect_cell(effect::global_volume_slide, static_cast<std::uint8_t>(y ? by : by << 4));
  if ((y ? y : x) % 2) out.lost = "Wxy, a global volume slide by an odd number of Impulse Tracker's steps (rounded up)";
  return out;
}

// Pxy slides the panning by x to the left or by y to the right, in the 64
// steps of Impulse Tracker's panning (4 of the MXM's each).
MappedEffect panning_slide(std::uint8_t p) {
  const unsigned x = p >> 4, y = p & 15;
  if ((x == 0xF && y) || (y == 0xF && x)) return lost_effect("PxF and PFx, fine panning slides");
  if (p == 0) return no_effect();
  const unsigned step = std::min((y ? y : x) * 4, 15u);
  MappedEffect out = effect_cell(effect::panning_slide, static_cast<std::uint8_t>(y ? step : step << 4));
  if ((y ? y : x) * 4 > 15) out.lost = "Pxy, a panning slide faster than 15 steps a tick (held to 15)";
  return out;
}

}  // namespace

MappedEffect map_it_effect(std::uint8_t fx, std::uint8_t param) {
  const EffectRules rules;
  switch (fx) {
    case 0: return param ? lost_effect(xmp_effect_name(fx, param)) : no_effect();
    case xmp_fx::s3m_speed: return map_s3m_effect(fx, param, rules);
    case xmp_fx::it_tempo:
      if (param >= 32) return effect_cell(effect::speed_tempo, param);
      return param ? lost_effect("T0x and T1x, tempo slides") : no_effect();
    case xmp_fx::it_pattern_break: return pattern_break(param);
    case xmp_fx::it_pattern_delay: return effect_cell(effect::pattern_delay, static_cast<std::uint8_t>(param & 15));
    case xmp_fx::volume_slide: case xmp_fx::vibrato_volslide: case xmp_fx::tone_porta_volslide:
      return s3m_volume_slide(fx, param, rules);
    case xmp_fx::porta_up: case xmp_fx::porta_down: return s3m_portamento(fx, param);
    case xmp_fx::s3m_arpeggio: return param ? effect_cell(effect::arpeggio, param) : no_effect();
    case xmp_fx::fine_vibrato: return s3m_fine_vibrato(param);
    case xmp_fx::tone_porta: case xmp_fx::vibrato: case xmp_fx::tremolo: case xmp_fx::set_panning:
    case xmp_fx::offset: case xmp_fx::jump: case xmp_fx::multi_retrigger:
      return effect_cell(fx, param);
    case xmp_fx::global_volume:  // 0..128
      return effect_cell(effect::global_volume, static_cast<std::uint8_t>(std::min(param / 2, 64)));
    case xmp_fx::global_volume_slide: return global_volume_slide(param);
    case xmp_fx::it_panning_slide: return panning_slide(param);
    case xmp_fx::extended: return special(param);
    case xmp_fx::tremor: return lost_effect("Ixy, tremor");
    case xmp_fx::it_channel_volume: case xmp_fx::it_channel_volume_slide: return lost_effect("Mxx and Nxy, the channel volume");
    case xmp_fx::it_panbrello: case xmp_fx::it_panbrello_wave: return lost_effect("Yxy, panbrello");
    case xmp_fx::it_nna_control: return lost_effect("S7x, new-note actions");
    case xmp_fx::it_surround: return lost_effect("S9x, surround");
    case xmp_fx::it_high_offset: return lost_effect("SAx, a sample offset beyond 64 K");
    case xmp_fx::it_midi: return lost_effect("Zxx, MIDI macros");
    default: return lost_effect(xmp_effect_name(fx, param));
  }
}

MappedEffect map_it_volume_column(std::uint8_t fx, std::uint8_t p) {
  MappedEffect out;
  const auto x = static_cast<unsigned>(std::min<unsigned>(p, 15));
  switch (fx) {
    case 0: return out;
    case xmp_fx::volcol_fine_up: out.volume = tools::volcol::fine_up(x); return out;
    case xmp_fx::volcol_fine_down: out.volume = tools::volcol::fine_down(x); return out;
    case xmp_fx::volcol_slide_up: out.volume = tools::volcol::slide_up(x); return out;
    case xmp_fx::volcol_slide_down: out.volume = tools::volcol::slide_down(x); return out;
    case xmp_fx::vibrato: out.volume = tools::volcol::vibrato(x); return out;
    // The portamentos and the panning go to the effect cell where it is
    // free; the tone portamento fits the volume column when its speed does.
    case xmp_fx::tone_porta:
      if (p % 16 == 0 && p / 16 <= 15) out.volume = tools::volcol::tone_porta(p / 16u);
      else out = effect_cell(effect::tone_porta, p);
      return out;
    case xmp_fx::porta_up: case xmp_fx::porta_down: case xmp_fx::set_panning: return effect_cell(fx, p);
    default: return lost_effect("a volume-column command of libxmp's number " + std::to_string(fx));
  }
}

}  // namespace tracker
