// ProTracker's effects as MXM cells. libxmp gives them in their own numbers
// (which XM took over), so most go over as they are; what differs is the
// memory: ProTracker's 1xx, 2xx, Axy, E1x, E2x, EAx and EBx with a
// parameter of 0 do nothing, while the MXM ones take the last parameter.
#include "tools/tracker/foreign_effects.h"

#include "player/mxm_format.h"

#include "tools/tracker/xm_to_module.h"
#include "tools/writers/mxm_builder.h"

namespace tracker {
namespace {

namespace effect = player::effect;


MappedEffect extended(std::uint8_t param) {
  const unsigned sub = param >> 4;
  const auto x = static_cast<std::uint8_t>(param & 15);
  switch (sub) {
    case 0x0: return lost_effect("E0x, the Amiga's filter");
    case 0x3: return x ? lost_effect("E3x, glissando") : no_effect();
    case 0x4:
    case 0x7:
      // Bit 2 keeps the waveform's position at a new note, which the MXM
      // does not: that part is lost, the waveform is kept.
      if (x & 4) {
        MappedEffect kept = effect_cell(effect::E(sub), static_cast<std::uint8_t>(x & 3));
        kept.lost = sub == 4 ? "E4x with x 4 to 7, the waveform not restarted by a note"
                             : "E7x with x 4 to 7, the waveform not restarted by a note";
        return kept;
      }
      return effect_cell(effect::E(sub), x);
    case 0x5: return lost_effect("E5x, the finetune of a note");
    case 0xF: return x ? lost_effect("EFx, the loop inverted") : no_effect();
    case 0x1: case 0x2: case 0x9: case 0xA: case 0xB:
      return x ? effect_cell(effect::E(sub), x) : no_effect();  // no memory in ProTracker
    default:  // E6 loop, E8 panning, EC cut, ED delay, EE pattern delay
      return effect_cell(effect::E(sub), x);
  }
}

// The effects that libxmp gives in XM's numbering and with XM's meaning,
// for the formats of the MOD family that have them.
MappedEffect xm_numbered(std::uint8_t fx, std::uint8_t param) {
  switch (fx) {
    case xmp_fx::global_volume:
    case xmp_fx::global_volume_slide:
    case xmp_fx::key_off:
    case xmp_fx::multi_retrigger:
    case xmp_fx::extra_fine_porta:
      return effect_cell(fx, param);
    case xmp_fx::panning_slide: return effect_cell(effect::panning_slide, other_format_panslide(param));
    default: return lost_effect(xmp_effect_name(fx, param));
  }
}

}  // namespace

std::string xmp_effect_name(std::uint8_t fx, std::uint8_t param) {
  if (fx == xmp_fx::extended) return std::string("E") + hex_digit(param >> 4) + "x";
  if (fx < 36) return std::string(1, static_cast<char>(fx < 10 ? '0' + fx : 'A' + fx - 10)) + "xx";
  return "effect " + std::to_string(fx) + " (in libxmp's numbers)";
}

MappedEffect map_mod_effect(std::uint8_t fx, std::uint8_t param) {
  switch (fx) {
    case xmp_fx::arpeggio: return param ? effect_cell(effect::arpeggio, param) : no_effect();
    case xmp_fx::porta_up:
    case xmp_fx::porta_down:
    case xmp_fx::volume_slide:
      return param ? effect_cell(fx, param) : no_effect();
    // 500 and 600 go on with the portamento or the vibrato alone.
    case xmp_fx::tone_porta_volslide: return param ? effect_cell(fx, param) : effect_cell(effect::tone_porta, 0);
    case xmp_fx::vibrato_volslide: return param ? effect_cell(fx, param) : effect_cell(effect::vibrato, 0);
    case xmp_fx::tone_porta: case xmp_fx::vibrato: case xmp_fx::tremolo: case xmp_fx::set_panning:
    case xmp_fx::offset: case xmp_fx::jump: case xmp_fx::set_volume: case xmp_fx::pattern_break:
      return effect_cell(fx, param);
    case xmp_fx::extended: return extended(param);
    case xmp_fx::speed:
      if (param == 0) return lost_effect("F00, the song stopped");
      return effect_cell(effect::speed_tempo, param);
    default: return xm_numbered(fx, param);
  }
}

}  // namespace tracker
