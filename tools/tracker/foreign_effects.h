#pragma once
// The effect cells of the songs libxmp loads, as MXM cells. libxmp gives
// every format's effects in one numbering, XM's for the effects XM has and
// numbers of its own above them, with each format's parameters as the
// format stores them; what an effect does still depends on the format it
// came from. Each family of formats has its own mapping.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace tracker {

// Whose rules the effects of a song follow.
enum class SongFamily {
  mod,  // ProTracker and the formats of its kind (and those libxmp gives in XM's numbering)
  s3m,  // Scream Tracker 3
  it,   // Impulse Tracker
};

// libxmp's effect numbers that the mappings meet.
namespace xmp_fx {
constexpr std::uint8_t arpeggio = 0, porta_up = 1, porta_down = 2, tone_porta = 3, vibrato = 4,
                       tone_porta_volslide = 5, vibrato_volslide = 6, tremolo = 7, set_panning = 8,
                       offset = 9, volume_slide = 10, jump = 11, set_volume = 12, pattern_break = 13,
                       extended = 14, speed = 15, global_volume = 16, global_volume_slide = 17, key_off = 20,
                       panning_slide = 25, multi_retrigger = 27, tremor = 29, extra_fine_porta = 33;
// Numbers of libxmp's own, for Scream Tracker's and Impulse Tracker's effects.
constexpr std::uint8_t s3m_speed = 163, s3m_tempo = 171, fine_vibrato = 172, s3m_arpeggio = 180;
constexpr std::uint8_t it_channel_volume = 128, it_channel_volume_slide = 129, it_nna_control = 131,
                       it_midi = 132, it_tempo = 135, it_pattern_delay = 136, it_panning_slide = 137,
                       it_panbrello = 138, it_panbrello_wave = 139, it_high_offset = 140, it_surround = 141,
                       it_pattern_break = 142;
// The volume column's slides, which libxmp gives as secondary effects.
constexpr std::uint8_t volcol_slide_up = 192, volcol_slide_down = 193, volcol_fine_up = 194, volcol_fine_down = 195;
}  // namespace xmp_fx

// One event's volume column and effect as MXM cells.
struct MappedEffect {
  std::optional<std::uint8_t> volume;
  std::optional<std::uint8_t> effect;
  std::uint8_t param = 0;
  // A volume change on the row's first tick that the volume column carries
  // (S3M's fast volume slides).
  int first_tick_volume = 0;
  std::string lost;  // what had no MXM meaning and was left out ("E0x, the Amiga's filter")
};

// The three kinds of result.
inline MappedEffect effect_cell(std::uint8_t e, std::uint8_t p) {
  MappedEffect m;
  m.effect = e;
  m.param = p;
  return m;
}
inline MappedEffect no_effect() { return {}; }
inline MappedEffect lost_effect(std::string what) {
  MappedEffect m;
  m.lost = std::move(what);
  return m;
}

// The song-wide settings that change what an effect means.
struct EffectRules {
  bool fast_volume_slides = false;  // S3M: volume slides act on a row's first tick as well
  // S3M: D0F and DF0 (a slide by 15, which could also be read as a fine
  // slide by 0) slide on the row's first tick as well, as Scream Tracker
  // plays them.
  bool full_slides_on_first_tick = false;
};

// An effect (libxmp's number and the format's parameter) of each family.
MappedEffect map_mod_effect(std::uint8_t fx, std::uint8_t param);
MappedEffect map_s3m_effect(std::uint8_t fx, std::uint8_t param, const EffectRules& rules);
MappedEffect map_it_effect(std::uint8_t fx, std::uint8_t param);
// Impulse Tracker's volume column, which libxmp gives as a secondary
// effect: what the MXM's volume column can say goes there, the rest (the
// portamentos, a panning) into the effect cell where it is free.
MappedEffect map_it_volume_column(std::uint8_t fx, std::uint8_t param);

// The parts of the S3M mapping that IT shares: the volume slide D (K, L)
// with its fine forms, and the portamentos E and F with theirs.
MappedEffect s3m_volume_slide(std::uint8_t fx, std::uint8_t param, const EffectRules& rules);
MappedEffect s3m_portamento(std::uint8_t fx, std::uint8_t param);
MappedEffect s3m_fine_vibrato(std::uint8_t param);

// The effect's name for messages: "E3x", "effect 29".
std::string xmp_effect_name(std::uint8_t fx, std::uint8_t param);
// A hexadecimal digit, for the names of effects.
inline char hex_digit(unsigned v) { return "0123456789ABCDEF"[v & 15]; }

}  // namespace tracker
