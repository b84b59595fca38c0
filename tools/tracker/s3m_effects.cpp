// Scream Tracker 3's effects as MXM cells. libxmp gives most in XM's
// numbers with Scream Tracker's parameters: the volume slide D and the
// portamentos E and F carry their fine and extra-fine forms in the
// parameter, and the speed A, tempo T, arpeggio J and fine vibrato U have
// numbers of libxmp's own. The shared memory of a parameter of 0 is filled
// in before this (foreign_to_module).
#include "tools/tracker/foreign_effects.h"

#include "player/mxm_format.h"

#include "tools/writers/mxm_builder.h"

namespace tracker {
namespace {
namespace effect = player::effect;
}  // namespace

// Dxy: D0y slides down and Dx0 up on the later ticks, DFy slides down and
// DxF up once on the first tick. The fast slides, and D0F and DF0 in
// Scream Tracker, act on the first tick too.
MappedEffect s3m_volume_slide(std::uint8_t fx, std::uint8_t p, const EffectRules& rules) {
  const unsigned x = p >> 4, y = p & 15;
  const bool fine_up = y == 0xF && x != 0, fine_down = x == 0xF && y != 0;
  if (fx == xmp_fx::volume_slide && fine_up) return effect_cell(effect::fine_volume_up, static_cast<std::uint8_t>(x));
  if (fx == xmp_fx::volume_slide && fine_down) return effect_cell(effect::fine_volume_down, static_cast<std::uint8_t>(y));
  if (fine_up || fine_down) {
    // K and L with a fine slide: the vibrato or the portamento goes on, the
    // slide goes to the volume column.
    MappedEffect out = effect_cell(fx == xmp_fx::vibrato_volslide ? effect::vibrato : effect::tone_porta, 0);
    out.volume = fine_up ? tools::volcol::fine_up(x) : tools::volcol::fine_down(y);
    return out;
  }
  if (p == 0) {
    // K00 and L00 with nothing in the memory go on with the vibrato or the
    // portamento alone.
    if (fx == xmp_fx::vibrato_volslide) return effect_cell(effect::vibrato, 0);
    if (fx == xmp_fx::tone_porta_volslide) return effect_cell(effect::tone_porta, 0);
    return no_effect();
  }
  // With both set, Scream Tracker slides down.
  const auto slide = static_cast<std::uint8_t>(y != 0 ? y : x << 4);
  MappedEffect out = effect_cell(fx, slide);
  const bool full = p == 0x0F || p == 0xF0;
  if (rules.fast_volume_slides || (full && rules.full_slides_on_first_tick))
    out.first_tick_volume = y != 0 ? -static_cast<int>(y) : static_cast<int>(x);
  return out;
}

// Exx and Fxx: EFx and EEx are the fine and extra-fine forms, once on the
// first tick.
MappedEffect s3m_portamento(std::uint8_t fx, std::uint8_t p) {
  const bool up = fx == xmp_fx::porta_up;
  const auto x = static_cast<std::uint8_t>(p & 15);
  if (p >= 0xF0) return effect_cell(up ? effect::fine_porta_up : effect::fine_porta_down, x);
  if (p >= 0xE0) return effect_cell(effect::extra_fine_porta, static_cast<std::uint8_t>((up ? 0x10 : 0x20) | x));
  if (p == 0) return no_effect();
  return effect_cell(fx, p);
}

MappedEffect s3m_fine_vibrato(std::uint8_t param) {
  // A quarter of H's depth: whole steps of H where the depth allows.
  const unsigned depth = param & 15;
  MappedEffect out = effect_cell(effect::vibrato, static_cast<std::uint8_t>((param & 0xF0) | ((depth + 2) / 4)));
  if (depth % 4) out.lost = "Uxy, a fine vibrato depth that is not a multiple of 4 (rounded)";
  return out;
}

namespace {

MappedEffect special(std::uint8_t p) {
  const unsigned sub = p >> 4;
  const auto x = static_cast<std::uint8_t>(p & 15);
  switch (sub) {
    case 0x3: return x ? lost_effect("S1x, glissando") : no_effect();  // libxmp gives it as E3x
    case 0x5: return lost_effect("S2x, the finetune of a note");     // libxmp gives it as E5x
    case 0x4: case 0x7: return effect_cell(effect::E(sub), static_cast<std::uint8_t>(x & 3));
    case 0x6: case 0xC: case 0xD: case 0xE: return effect_cell(effect::E(sub), x);
    default: return lost_effect(std::string("S") + hex_digit(sub) + "x");
  }
}

}  // namespace

MappedEffect map_s3m_effect(std::uint8_t fx, std::uint8_t param, const EffectRules& rules) {
  switch (fx) {
    case 0: return param ? lost_effect(xmp_effect_name(fx, param)) : no_effect();
    case xmp_fx::s3m_speed:
      if (param == 0) return no_effect();
      if (param > 31) return lost_effect("A" + std::to_string(param) + ", a speed above 31");
      return effect_cell(effect::speed_tempo, param);
    case xmp_fx::s3m_tempo: return param >= 32 ? effect_cell(effect::speed_tempo, param) : no_effect();
    case xmp_fx::volume_slide:
    case xmp_fx::vibrato_volslide:
    case xmp_fx::tone_porta_volslide:
      return s3m_volume_slide(fx, param, rules);
    case xmp_fx::porta_up:
    case xmp_fx::porta_down:
      return s3m_portamento(fx, param);
    case xmp_fx::s3m_arpeggio: return param ? effect_cell(effect::arpeggio, param) : no_effect();
    case xmp_fx::fine_vibrato: return s3m_fine_vibrato(param);
    case xmp_fx::tone_porta: case xmp_fx::vibrato: case xmp_fx::tremolo: case xmp_fx::set_panning:
    case xmp_fx::offset: case xmp_fx::jump: case xmp_fx::pattern_break: case xmp_fx::multi_retrigger:
      return effect_cell(fx, param);
    case xmp_fx::global_volume: return effect_cell(effect::global_volume, param);
    case xmp_fx::extended: return special(param);
    case xmp_fx::tremor: return lost_effect("Ixy, tremor");
    default: return lost_effect(xmp_effect_name(fx, param));
  }
}

}  // namespace tracker
