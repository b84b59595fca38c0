/*
 * Composes the default song as a tracker module of 18 patterns, which make_song returns with its
 * channels, tempo, panning, instruments and play order filled in. Small writers for drums, bass,
 * pads, arpeggios, stabs and lead put their part into a Pattern passed by reference. Section
 * functions such as drop and breakdown stack those parts, and make_song then adds the sync values
 * for that place in the show. Cells are found by row and channel, so where two writers use the
 * same channel the later call wins, and the order of calls matters.
 */
#include "tools/datagen/song.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "tools/datagen/instruments.h"
#include "tools/synthesis/compose_track.h"

namespace datagen {
namespace {

using tools::Pattern;
using tools::Track;
using tools::note;
using tools::put_effect;
using tools::put_track;
using tools::put_volume;
namespace effect = tools::effect;
namespace volcol = tools::volcol;

// Channels and what plays on them.
namespace ch {
// kSync and kControl carry effects but no notes, so a sync value or tempo change never competes
// with a note's own effect. Other channels are shared: kPerc takes open hats and toms, kFx takes
// stabs and the riser.
constexpr std::uint8_t kKick = 0, kSnare = 1, kHat = 2, kPerc = 3, kBass = 4, kPadA = 5, kPadB = 6, kPadC = 7,
                       kLead = 8, kArp = 9, kFx = 10, kSync = 11, kControl = 12;
// Goes into the module as its channel count, so it must stay one above the highest channel number.
constexpr std::uint32_t kCount = 13;
}  // namespace ch

// At speed 6 and tempo 125 a tick lasts 2.5 / 125 s = 20 ms, a row 120 ms, a bar 1.92 s and a full
// pattern 7.68 s.
constexpr std::uint32_t kBar = 16;  // rows: four beats of four rows
constexpr std::uint32_t kRows = 64;

// One bar of harmony, spelt out for each part. The pad notes are not always in root position:
// through kMain, and back to its start, no pad voice moves by more than two semitones.
struct Chord {
  const char* bass;
  std::array<const char*, 3> pad;
  std::array<const char*, 4> arp;
  // The stab must share the chord's notes: over F it is D minor seventh (D F A C), which contains
  // F, A and C.
  const char* stab;  // root of the minor-seventh stab that fits, nullptr = none
  // The two hex digits are semitones above arp[0]: 0x37 over A-4 adds C-5 and E-5.
  std::uint8_t arpeggio;  // the chord as an arpeggio effect over arp[0]
};

const Chord kAm{"A-2", {"A-3", "C-4", "E-4"}, {"A-4", "C-5", "E-5", "A-5"}, "A-3", 0x37};
const Chord kF{"F-2", {"A-3", "C-4", "F-4"}, {"F-4", "A-4", "C-5", "F-5"}, "D-4", 0x47};
// Its arpeggio starts on G, not on the root, hence 0x59: G-4 plus 5 is C-5, plus 9 is E-5.
const Chord kC{"C-3", {"G-3", "C-4", "E-4"}, {"G-4", "C-5", "E-5", "G-5"}, "A-3", 0x59};
const Chord kG{"G-2", {"G-3", "B-3", "D-4"}, {"G-4", "B-4", "D-5", "G-5"}, "E-4", 0x47};
// E major has a G sharp, which a minor seventh on E would clash with, so there is no stab.
const Chord kE{"E-2", {"G#3", "B-3", "E-4"}, {"E-4", "G#4", "B-4", "E-5"}, nullptr, 0x47};

using Progression = std::array<const Chord*, 4>;
// A progression is four bars long, one chord a bar, which fills a 64-row pattern. The entries
// point at the shared chords above, so a repeated chord can be recognised by comparing pointers.
const Progression kMain{&kAm, &kF, &kC, &kG};
const Progression kBuild{&kF, &kG, &kAm, &kE};
const Progression kBreakA{&kF, &kG, &kAm, &kAm};
const Progression kBreakB{&kF, &kG, &kE, &kE};

std::uint8_t n(const char* name) { return note(name); }
std::uint8_t up_octave(const char* name) { return static_cast<std::uint8_t>(note(name) + 12); }

// Overwrites note and instrument but leaves the cell's effect alone. A negative volume means none
// given, and the volume column then keeps what it had.
void put_note(Pattern& p, std::uint32_t row, std::uint8_t channel, std::uint8_t note_number, std::uint8_t instrument,
              int volume = -1) {
  tools::Cell& c = tools::cell_at(p, row, channel);
  c.note = note_number;
  c.instrument = instrument;
  if (volume >= 0) c.volume = volcol::set(static_cast<unsigned>(volume));
}

// Replaces just the note, so a volume or effect already in the cell stays.
void key_off(Pattern& p, std::uint32_t row, std::uint8_t channel) { tools::cell_at(p, row, channel).note = tools::kKeyOff; }

void sync(Pattern& p, std::uint32_t row, std::uint8_t value) { put_effect(p, row, ch::kSync, effect::S, value); }

// Sync values from `first_row` on, one every `every` rows, cycling through `values`.
void sync_cycle(Pattern& p, std::uint32_t first_row, std::uint32_t last_row, std::uint32_t every,
                std::initializer_list<std::uint8_t> values) {
  const std::vector<std::uint8_t> v(values);
  std::size_t k = 0;
  // last_row is inclusive but need not be hit: rows 0 to 60 by 8 end at row 56. The cycle restarts
  // at the first value on each call. The list must not be empty and `every` must not be 0.
  for (std::uint32_t r = first_row; r <= last_row; r += every) sync(p, r, v[k++ % v.size()]);
}

// --- Drums ---------------------------------------------------------------------

enum class Kick { none, downbeat, four, four_fill };

// Bars are counted from the start of the pattern, here and in the other drum writers, so bar 3
// begins at row 48.
void kicks(Pattern& p, std::uint32_t bar0, std::uint32_t bars, Kick style) {
  for (std::uint32_t b = bar0; b < bar0 + bars; ++b) {
    const std::uint32_t r = b * kBar;
    switch (style) {
      case Kick::none:
        break;
      case Kick::downbeat:
        put_note(p, r, ch::kKick, n("C-4"), ins::kKick, 48);
        break;
      case Kick::four:
      case Kick::four_fill:
        for (std::uint32_t k = 0; k < 4; ++k) put_note(p, r + 4 * k, ch::kKick, n("C-4"), ins::kKick);
        // The extra soft kick falls in bars 1 and 3, at rows 30 and 62, two rows after the fourth
        // beat.
        if (style == Kick::four_fill && b % 2 == 1) put_note(p, r + 14, ch::kKick, n("C-4"), ins::kKick, 36);
        break;
    }
  }
}

// Claps on the backbeat, with a ghost snare started part-way into its sample
// before every other bar's end.
void backbeat(Pattern& p, std::uint32_t bar0, std::uint32_t bars, bool snare_layer) {
  // Snare and clap share one channel, so snare_layer swaps the clap on beat two for a snare; beat
  // four stays a clap.
  for (std::uint32_t b = bar0; b < bar0 + bars; ++b) {
    const std::uint32_t r = b * kBar;
    put_note(p, r + 4, ch::kSnare, n("C-4"), snare_layer ? ins::kSnare : ins::kClap);
    put_note(p, r + 12, ch::kSnare, n("C-4"), ins::kClap);
    if (b % 2 == 1) {
      put_note(p, r + 15, ch::kSnare, n("C-4"), ins::kSnare, 22);
      // The offset counts in steps of 256 samples, so 0x10 starts the ghost 4096 samples in, past
      // the start of the hit.
      put_effect(p, r + 15, ch::kSnare, effect::sample_offset, 0x10);
    }
  }
}

// A snare roll over one bar: eighths, then sixteenths, then retriggered
// thirty-seconds, rising in volume.
void snare_roll(Pattern& p, std::uint32_t bar) {
  const std::uint32_t r = bar * kBar;
  for (std::uint32_t k = 0; k < 16; ++k) {
    if (k < 8 && k % 2) continue;
    // The volume climbs by 3 a row: 20, 26, 32 and 38 on the eighths, then 44 where the sixteenths
    // begin at k = 8.
    put_note(p, r + k, ch::kSnare, n("C-4"), ins::kSnare, static_cast<int>(20 + k * 3));
    // With six ticks in a row, a retrigger every 3 ticks sounds the snare twice, on ticks 0 and 3.
    if (k >= 12) put_effect(p, r + k, ch::kSnare, effect::retrigger, 3);
  }
}

enum class Hats { none, eighths, sixteenths, drive };

// One sixteenth of a bar's hats, at row `row` (the bar's `k`th).
void hat_step(Pattern& p, std::uint32_t row, std::uint32_t k, Hats style) {
  // True halfway between two beats, at k = 2, 6, 10 and 14; the styles accent these steps or give
  // them the open hat.
  const bool offbeat = k % 4 == 2;
  switch (style) {
    case Hats::none:
      break;
    case Hats::eighths:
      if (k % 2 == 0) put_note(p, row, ch::kHat, n("C-4"), ins::kClosedHat, offbeat ? 48 : 30);
      break;
    case Hats::sixteenths:
      put_note(p, row, ch::kHat, n("C-4"), ins::kClosedHat, offbeat ? 52 : (k % 2 ? 24 : 34));
      // A little swing: the odd sixteenths come one tick late.
      if (k % 2) put_effect(p, row, ch::kHat, effect::note_delay, 1);
      break;
    case Hats::drive:
      if (offbeat) {
        // The open hat goes to the percussion channel and is released one row later, while the
        // closed hats keep their own channel.
        put_note(p, row, ch::kPerc, n("C-4"), ins::kOpenHat, 44);
        // 96 is also the starting panning that make_song gives this channel; change both together.
        if (k == 2) put_effect(p, row, ch::kPerc, effect::set_panning, 96);  // back from the toms' sweep
        key_off(p, row + 1 < p.row_count() ? row + 1 : row, ch::kPerc);
      } else {
        put_note(p, row, ch::kHat, n("C-4"), ins::kClosedHat, k % 2 ? 28 : 44);
        if (k % 2) put_effect(p, row, ch::kHat, effect::note_delay, 1);
      }
      break;
  }
}

void hats(Pattern& p, std::uint32_t bar0, std::uint32_t bars, Hats style) {
  for (std::uint32_t b = bar0; b < bar0 + bars; ++b) {
    const std::uint32_t r = b * kBar;
    for (std::uint32_t k = 0; k < 16; ++k) hat_step(p, r + k, k, style);
    // A hat trill before every fourth bar.
    if (style != Hats::none && b % 4 == 3) {
      // Lands on row 63 when bar 3 is among the bars written. It comes after the step loop because
      // it replaces that step's note and, in the swung styles, its delay.
      put_note(p, r + 15, ch::kHat, n("C-4"), ins::kClosedHat, 30);
      // The low digit retriggers on every tick, and the high digit 9 raises the volume by 1 each
      // time.
      put_effect(p, r + 15, ch::kHat, effect::R, 0x91);
    }
  }
}

// Toms from left to right over the second half of a bar, the last one
// retriggered with a falling volume.
void tom_fill(Pattern& p, std::uint32_t bar) {
  // The pitch falls in pairs while the panning moves right in steps of 25, from 40 towards the
  // right side.
  static const char* kToms[8] = {"G-4", "G-4", "E-4", "E-4", "C-4", "C-4", "A-3", "A-3"};
  // For bar 3 this is rows 56 to 63. The toms must be written after the hats, since the driving
  // style puts open hats and their key-offs on the same channel.
  const std::uint32_t r = bar * kBar + 8;
  for (std::uint32_t k = 0; k < 8; ++k) {
    put_note(p, r + k, ch::kPerc, n(kToms[k]), ins::kTom, 50);
    put_effect(p, r + k, ch::kPerc, effect::set_panning, static_cast<std::uint8_t>(40 + k * 25));
  }
  // This takes the place of the panning just written for the last tom. The retrigger fires on
  // every tick and takes 2 off the volume each time.
  put_effect(p, r + 7, ch::kPerc, effect::R, 0x21);
}

// --- Bass, pads, arpeggios, stabs --------------------------------------------

enum class Bass { none, long_notes, offbeat, gallop };

// Covers four bars, one for each chord, so bar0 has to be 0 in a 64-row pattern.
void bassline(Pattern& p, std::uint32_t bar0, const Progression& chords, Bass style) {
  for (std::uint32_t b = 0; b < 4; ++b) {
    const std::uint32_t r = (bar0 + b) * kBar;
    const Chord& c = *chords[b];
    switch (style) {
      case Bass::none:
        break;
      case Bass::long_notes:
        put_note(p, r, ch::kBass, n(c.bass), ins::kBass, 50);
        // Released two rows early, so that a short gap comes before the next chord's note.
        key_off(p, r + 14, ch::kBass);
        break;
      case Bass::offbeat:
        for (std::uint32_t k = 2; k < 16; k += 4) {
          put_note(p, r + k, ch::kBass, k == 10 ? up_octave(c.bass) : n(c.bass), ins::kBass);
          // The note at k = 14 gets no key-off: that would fall in the next bar, or at row 64,
          // past the pattern's end. It rings until the next bass note.
          if (k + 2 < 16) key_off(p, r + k + 2, ch::kBass);
        }
        break;
      case Bass::gallop:
        // Off the kick: two notes after every beat, the second an octave up.
        for (std::uint32_t k = 2; k < 16; k += 4) {
          put_note(p, r + k, ch::kBass, n(c.bass), ins::kBass, 56);
          // The last pair of the bar goes up a fifth (7 semitones) instead of an octave, which
          // leads into the next chord.
          put_note(p, r + k + 1, ch::kBass, k == 14 ? static_cast<std::uint8_t>(n(c.bass) + 7) : up_octave(c.bass),
                   ins::kBass, 44);
          if (k + 2 < 16) key_off(p, r + k + 2, ch::kBass);
        }
        break;
    }
  }
}

enum class Pads { none, plain, tremolo, fade_in };

void pads(Pattern& p, std::uint32_t bar0, const Progression& chords, Pads style, int volume = 40) {
  static constexpr std::uint8_t kVoices[3] = {ch::kPadA, ch::kPadB, ch::kPadC};
  if (style == Pads::none) return;
  for (std::uint32_t b = 0; b < 4; ++b) {
    const std::uint32_t r = (bar0 + b) * kBar;
    const Chord& c = *chords[b];
    // A repeated chord is held, not struck again. In the fourth bar of kBreakA the pads sound on
    // from bar three.
    const bool same = b > 0 && chords[b - 1] == chords[b];
    for (int v = 0; v < 3; ++v) {
      const bool fade = style == Pads::fade_in && b == 0;
      // The fade starts 30 below the target and the slides add 6 rows of 5, so 36 starts at 6 and
      // returns to 36. A fading volume must be at least 30, because put_note takes a negative one
      // as none given.
      if (!same) put_note(p, r, kVoices[v], n(c.pad[v]), ins::kPad, fade ? volume - 30 : volume);
      // Fading in: five volume steps a row over the first six rows.
      if (fade)
        for (std::uint32_t k = 1; k <= 6; ++k) put_effect(p, r + k, kVoices[v], effect::volume_slide, 0x10);
      // An effect acts on the rows that carry it, so all 16 rows get one. The first sets the depth
      // and speed, and 0x00 carries on with the remembered values.
      if (style == Pads::tremolo)
        for (std::uint32_t k = 0; k < 16; ++k)
          put_effect(p, r + k, kVoices[v], effect::tremolo, k == 0 && b == 0 ? 0x34 : 0x00);
    }
  }
}

enum class Arp { none, eighths, sixteenths, effect };

// kOrder walks up the chord, part-way down and up again: over Am it gives A-4 C-5 E-5 A-5 E-5 C-5
// E-5 A-5. In eighths that takes one bar, in sixteenths half a bar. The first note of each beat
// has the full volume, the others 10 or 12 less.
void arpeggios(Pattern& p, std::uint32_t bar0, const Progression& chords, Arp style, int volume = 36) {
  static constexpr int kOrder[8] = {0, 1, 2, 3, 2, 1, 2, 3};
  for (std::uint32_t b = 0; b < 4; ++b) {
    const std::uint32_t r = (bar0 + b) * kBar;
    const Chord& c = *chords[b];
    switch (style) {
      case Arp::none:
        break;
      case Arp::eighths:
        for (std::uint32_t k = 0; k < 16; k += 2)
          put_note(p, r + k, ch::kArp, n(c.arp[kOrder[(k / 2) % 8]]), ins::kPluck, k % 4 ? volume - 10 : volume);
        break;
      case Arp::sixteenths:
        for (std::uint32_t k = 0; k < 16; ++k)
          put_note(p, r + k, ch::kArp, n(c.arp[kOrder[k % 8]]), ins::kPluck, k % 4 ? volume - 12 : volume);
        break;
      case Arp::effect:
        // One note a bar, its chord played by the arpeggio effect on every tick.
        put_note(p, r, ch::kArp, n(c.arp[0]), ins::kPluck, volume);
        // The effect has to be repeated on each row, or the chord would fall back to its single
        // note.
        for (std::uint32_t k = 0; k < 16; ++k) put_effect(p, r + k, ch::kArp, effect::arpeggio, c.arpeggio);
        break;
    }
  }
}

// Short chord stabs on the offbeats, cut after three ticks.
void stabs(Pattern& p, std::uint32_t bar0, const Progression& chords) {
  for (std::uint32_t b = 0; b < 4; ++b) {
    const Chord& c = *chords[b];
    // Bars over the E major chord stay without stabs.
    if (!c.stab) continue;
    const std::uint32_t r = (bar0 + b) * kBar;
    for (std::uint32_t k : {2u, 7u, 10u}) {
      put_note(p, r + k, ch::kFx, n(c.stab), ins::kStab, 40);
      put_effect(p, r + k, ch::kFx, effect::note_cut, 4);
    }
  }
}

// Long soft stabs for the breakdown, started a little into the sample so that
// their attack is gentler.
void soft_stabs(Pattern& p, std::uint32_t bar0, const Progression& chords) {
  for (std::uint32_t b = 0; b < 4; ++b) {
    const Chord& c = *chords[b];
    // A repeated chord is skipped as well, so with kBreakA the stabs sound in the first three bars
    // and the fourth is left empty.
    if (!c.stab || (b > 0 && chords[b - 1] == chords[b])) continue;
    const std::uint32_t r = (bar0 + b) * kBar;
    put_note(p, r + 8, ch::kFx, n(c.stab), ins::kStab, 34);
    put_effect(p, r + 8, ch::kFx, effect::sample_offset, 0x06);
  }
}

// Noise rising over `rows` rows: the pitch slides up and the volume swells;
// it is released on the last row.
void riser(Pattern& p, std::uint32_t first_row, std::uint32_t rows) {
  put_note(p, first_row, ch::kFx, n("C-4"), ins::kRiser, 4);
  // The volume rises once a row from 4. Over 32 rows it gains 15 + 32 and reaches 51, over 40 rows
  // 19 + 40 and reaches 63, just under the maximum of 64. A much longer riser would need smaller
  // steps.
  for (std::uint32_t k = 1; k < rows; ++k) {
    put_effect(p, first_row + k, ch::kFx, effect::porta_up, k == 1 ? 0x02 : 0x00);
    put_volume(p, first_row + k, ch::kFx, volcol::fine_up(k < rows / 2 ? 1 : 2));
  }
  // For 32 rows from row 32 this is row 63. `rows` must be at least 1, as the subtraction is
  // unsigned.
  key_off(p, first_row + rows - 1, ch::kFx);
}

// --- The lead ------------------------------------------------------------------

void lead(Pattern& p, std::uint32_t first_row, std::string_view line, std::uint8_t vibrato = 0x62) {
  // Held notes get the vibrato. The calmer sections pass 0x52 instead of 0x62, which is slower but
  // equally deep.
  Track t{.channel = ch::kLead, .instrument = ins::kLead, .hold_effect = effect::vibrato, .hold_param = vibrato,
          .slide_param = 0x18};
  put_track(p, first_row, t, line);
}

// The phrases hold one mark for each row, 16 to a source line, so a line is a bar. Keep the count
// when editing, or the later notes drift off their chords.
const char* const kPhraseA =
    "E-5 - A-5 - B-5 - C-6 - - - - - B-5 - G-5 - "
    "A-5 - - - - - G-5 - F-5 - E-5 - F-5 - - - "
    "E-5 - G-5 - C-6 - D-6 - - - ~E-6 - - - D-6 - "
    "D-6 - - - - - - - B-5 - - - G-5 - ^ . ";
const char* const kPhraseB =
    "C-6 - - - B-5 - A-5 - E-5 - - - - - G-5 - "
    "A-5 - - - C-6 - - - A-5 - - - F-5 - - - "
    "G-5 - - - - - E-5 - G-5 - C-6 - - - D-6 - "
    "B-5 - - - ~A-5 - - - - - - - - - ^ . ";
const char* const kPhraseC =
    "A-5 . A-5 . C-6 . A-5 . E-6 . D-6 . C-6 . B-5 . "
    "C-6 . A-5 . F-5 . A-5 . C-6 . D-6 . C-6 . A-5 . "
    "G-5 . C-6 . E-6 . C-6 . G-6 - - - E-6 . D-6 . "
    "D-6 - - - - - - - B-5 . C-6 . D-6 - - - ";
const char* const kPhraseD =
    "E-6 . D-6 . C-6 . A-5 . C-6 - - - B-5 . A-5 . "
    "A-5 . C-6 . F-6 - - - E-6 . C-6 . A-5 . C-6 . "
    "E-6 - - - G-6 - - - E-6 . D-6 . C-6 . D-6 . "
    "B-5 - - - - - - - ~A-5 - - - - - ^ . ";
const char* const kBreakPhraseA =
    "A-5 - - - - - - - - - - - C-6 - - - "
    "B-5 - - - - - - - D-6 - - - ~B-5 - - - "
    "C-6 - - - - - - - - - - - E-6 - - - "
    "~A-5 - - - - - - - - - - - - - ^ . ";
// Written for kBreakB: the third bar opens on G#5, which belongs to the E major chord there.
const char* const kBreakPhraseB =
    "A-5 - - - - - - - C-6 - - - F-6 - - - "
    "D-6 - - - - - - - B-5 - - - G-5 - - - "
    "G#5 - - - - - - - B-5 - - - E-6 - - - "
    "D-6 - - - - - - - ~E-6 - - - - - ^ . ";
// Three bars long, 48 marks, because the bridge starts it at row 16.
const char* const kBridgePhrase =
    "E-5 - - - A-5 - - - C-6 - - - E-6 - - - "
    "D-6 - - - C-6 - - - B-5 - - - G-5 - - - "
    "A-5 - C-6 - E-6 - A-6 - - - G-6 - E-6 - D-6 - ";
const char* const kOutroPhrase =
    "C-6 - - - - - - - B-5 - - - A-5 - - - "
    "A-5 - - - - - - - G-5 - - - F-5 - - - "
    "E-5 - - - - - - - G-5 - - - C-6 - - - "
    "B-5 - - - - - - - - - - - ^ . . . ";

// --- The sections ----------------------------------------------------------

Pattern intro_calm() {
  Pattern p{kRows};
  pads(p, 0, kMain, Pads::fade_in, 36);
  arpeggios(p, 0, kMain, Arp::eighths, 30);
  sync(p, 32, 1);  // the logo fades out
  return p;
}

Pattern intro_groove() {
  Pattern p{kRows};
  pads(p, 0, kMain, Pads::plain, 36);
  arpeggios(p, 0, kMain, Arp::sixteenths, 32);
  kicks(p, 0, 4, Kick::downbeat);
  hats(p, 0, 4, Hats::eighths);
  bassline(p, 0, kMain, Bass::long_notes);
  // Six beats are 24 rows, hence rows 0, 24 and 48.
  sync(p, 0, 2);  // the dancer, a new pose every six beats
  sync(p, 24, 3);
  sync(p, 48, 4);
  return p;
}

Pattern build() {
  Pattern p{kRows};
  pads(p, 0, kBuild, Pads::plain, 34);
  arpeggios(p, 0, kBuild, Arp::sixteenths, 34);
  // The kicks stop after three bars, which leaves the last bar to the snare roll and the riser.
  kicks(p, 0, 3, Kick::four);
  hats(p, 0, 4, Hats::sixteenths);
  backbeat(p, 2, 1, false);
  snare_roll(p, 3);
  bassline(p, 0, kBuild, Bass::offbeat);
  riser(p, 32, 32);
  sync(p, 8, 5);
  sync(p, 32, 6);  // the dancer fades out as the riser starts
  sync(p, 48, 7);  // the red flash, with the roll
  return p;
}

Pattern drop(const char* phrase, bool with_stabs, bool fill) {
  Pattern p{kRows};
  pads(p, 0, kMain, Pads::plain, 30);
  arpeggios(p, 0, kMain, Arp::sixteenths, 24);
  kicks(p, 0, 4, Kick::four_fill);
  hats(p, 0, 4, Hats::drive);
  // With a fill the backbeat ends a bar early, because the roll uses the same channel in bar 3.
  backbeat(p, 0, fill ? 3 : 4, true);
  bassline(p, 0, kMain, Bass::gallop);
  lead(p, 0, phrase);
  if (with_stabs) stabs(p, 0, kMain);
  if (fill) {
    snare_roll(p, 3);
    // Has to follow the hats, whose open hats it overwrites in the last eight rows.
    tom_fill(p, 3);
  }
  return p;
}

Pattern breakdown(const Progression& chords, const char* phrase, bool rise) {
  Pattern p{kRows};
  pads(p, 0, chords, Pads::tremolo, 40);
  arpeggios(p, 0, chords, Arp::effect, 30);
  bassline(p, 0, chords, Bass::long_notes);
  lead(p, 0, phrase, 0x52);
  if (rise) {
    kicks(p, 2, 2, Kick::four);
    hats(p, 2, 2, Hats::eighths);
    // Runs from row 16 to its release at row 55, half-way through the roll. It shares its channel
    // with the soft stabs, so a breakdown has one or the other.
    riser(p, 16, 40);
    snare_roll(p, 3);
  } else {
    soft_stabs(p, 0, chords);
  }
  return p;
}

Pattern bridge() {
  Pattern p{kRows};
  // The first bar plays twice (a pattern loop).
  put_effect(p, 0, ch::kControl, effect::pattern_loop, 0);
  // Row 0 marks the loop start, and this jumps back to it once. The bridge therefore plays 16 + 64
  // = 80 rows, 9.6 s.
  put_effect(p, 15, ch::kControl, effect::pattern_loop, 1);
  pads(p, 0, kMain, Pads::plain, 38);
  arpeggios(p, 0, kMain, Arp::effect, 32);
  bassline(p, 0, kMain, Bass::long_notes);
  lead(p, 16, kBridgePhrase, 0x52);
  kicks(p, 2, 2, Kick::four);
  hats(p, 3, 1, Hats::sixteenths);
  riser(p, 32, 32);
  return p;
}

Pattern ending() {
  Pattern p{kRows};
  // Slower and slower, one last chord, then silence while the show fades.
  for (int v = 0; v < 3; ++v)
    put_note(p, 0, static_cast<std::uint8_t>(ch::kPadA + v), n(kAm.pad[v]), ins::kPad, 44);
  put_note(p, 0, ch::kBass, n("A-1"), ins::kBass, 56);
  put_note(p, 0, ch::kKick, n("C-4"), ins::kKick, 56);
  put_note(p, 0, ch::kArp, n("A-4"), ins::kPluck, 40);
  put_note(p, 0, ch::kLead, n("A-5"), ins::kLead, 48);
  for (std::uint32_t k = 1; k < 16; ++k) put_effect(p, k, ch::kLead, effect::vibrato, k == 1 ? 0x52 : 0);
  put_note(p, 0, ch::kFx, n("A-3"), ins::kStab, 40);
  // Values of 32 and above set the tempo, not the speed. The rows stretch from 120 ms to about
  // 136, then 150 at row 8 and 167 at row 16.
  put_effect(p, 0, ch::kControl, effect::F, 110);
  put_effect(p, 8, ch::kControl, effect::F, 100);
  for (std::uint8_t c : {ch::kPadA, ch::kPadB, ch::kPadC, ch::kBass, ch::kArp, ch::kLead}) key_off(p, 16, c);
  put_effect(p, 16, ch::kControl, effect::F, 90);
  // main.cpp passes the same 112 to the timeline recorder and prints the last change as the show's
  // end, so no later sync value may follow. It comes about 4.3 s into this pattern.
  sync(p, 28, 112);  // the end of the show
  return p;
}

}  // namespace

// The order of the push_back calls below sets the pattern numbers, and those are also the play
// order.
tools::Module make_song() {
  tools::Module m;
  m.channels = ch::kCount;
  // The drum rolls, hat delays and pad fade are worked out for six ticks a row; another speed
  // changes how they sound.
  m.speed = 6;
  m.tempo = 125;
  m.linear = true;
  m.keep_panning = true;
  m.delta_coded = true;
  m.pitch_min = -24576;
  m.pitch_max = 16384;
  m.panning.fill(128);
  m.panning[ch::kHat] = 168;
  m.panning[ch::kPerc] = 96;
  // The outer pad voices sit 56 to either side of the centre at 128, with the middle voice left in
  // the centre.
  m.panning[ch::kPadA] = 72;
  m.panning[ch::kPadC] = 184;
  m.panning[ch::kLead] = 136;
  m.panning[ch::kArp] = 96;
  m.panning[ch::kFx] = 160;
  m.instruments = make_instruments();

  std::vector<Pattern>& pats = m.patterns;
  // 0, 1: the intro under the logo and the dancer.
  pats.push_back(intro_calm());
  pats.push_back(intro_groove());
  // 2: the build and the red flash.
  pats.push_back(build());
  // 3..6: the first drop: "OJOJ!", the bouncing spring, then the picture
  // sequence begins.
  {
    Pattern p = drop(kPhraseA, false, false);
    sync(p, 0, 8);
    sync_cycle(p, 32, 56, 8, {9, 10, 11, 12});
    pats.push_back(std::move(p));
  }
  {
    Pattern p = drop(kPhraseB, false, false);
    sync_cycle(p, 0, 60, 8, {9, 10, 11, 12});
    pats.push_back(std::move(p));
  }
  {
    Pattern p = drop(kPhraseA, true, false);
    sync_cycle(p, 0, 28, 4, {9, 10, 11, 12});
    sync(p, 32, 13);
    sync(p, 36, 16);
    pats.push_back(std::move(p));
  }
  {
    Pattern p = drop(kPhraseB, true, true);
    sync(p, 0, 17);
    // Ten values, 18, 19, 20 and round again, ending on 18 at row 52, before 16 takes over at row
    // 56.
    sync_cycle(p, 16, 52, 4, {18, 19, 20});
    sync(p, 56, 16);
    pats.push_back(std::move(p));
  }
  // 7, 8: the breakdown with the ELIT tunnel.
  {
    Pattern p = breakdown(kBreakA, kBreakPhraseA, false);
    sync_cycle(p, 0, 48, 16, {32, 33, 34, 35});
    pats.push_back(std::move(p));
  }
  {
    Pattern p = breakdown(kBreakB, kBreakPhraseB, true);
    sync(p, 0, 36);
    sync(p, 16, 37);
    sync_cycle(p, 32, 60, 4, {32, 33, 34, 35, 36, 37});
    pats.push_back(std::move(p));
  }
  // 9..12: the second drop: the beating heart, the tunnel, the cube.
  {
    Pattern p = drop(kPhraseC, true, false);
    sync_cycle(p, 0, 60, 4, {48, 49, 50, 51});
    pats.push_back(std::move(p));
  }
  {
    Pattern p = drop(kPhraseD, true, false);
    sync_cycle(p, 0, 28, 4, {48, 49, 50, 51});
    // A new call starts its own cycle: 32 to 37 on rows 32 to 52, then 32 and 33.
    sync_cycle(p, 32, 60, 4, {32, 33, 34, 35, 36, 37});
    pats.push_back(std::move(p));
  }
  {
    Pattern p = drop(kPhraseC, true, false);
    sync(p, 0, 16);
    sync(p, 16, 17);
    sync_cycle(p, 32, 60, 4, {18, 19, 20});
    pats.push_back(std::move(p));
  }
  {
    // Three bars only: a pattern break after the fill.
    Pattern p = drop(kPhraseD, true, false);
    sync_cycle(p, 0, 20, 4, {32, 33, 34, 35, 36, 37});
    sync_cycle(p, 24, 44, 4, {48, 49, 50, 51});
    // Clears all cells of the four drum channels in the third bar, effects included, so that no
    // groove is left under the fill. One kick and the toms are then put back.
    for (std::uint32_t r = 32; r < 48; ++r)
      for (std::uint8_t c : {ch::kKick, ch::kSnare, ch::kHat, ch::kPerc}) p.rows[r].erase(
          std::remove_if(p.rows[r].begin(), p.rows[r].end(), [c](const tools::Cell& x) { return x.channel == c; }),
          p.rows[r].end());
    tom_fill(p, 2);
    put_note(p, 32, ch::kKick, n("C-4"), ins::kKick);
    // Row 47 is the last one played, and the next pattern starts at its row 0. The fourth bar is
    // still in the pattern but is not heard.
    put_effect(p, 47, ch::kControl, effect::pattern_break, 0);
    pats.push_back(std::move(p));
  }
  // 13: the bridge; the last scene begins.
  {
    Pattern p = bridge();
    // Row 0 lies inside the bridge's loop, so this value is sent twice, 16 rows apart.
    sync(p, 0, 64);
    sync_cycle(p, 16, 40, 8, {96, 97, 98, 99});
    sync_cycle(p, 48, 60, 4, {96, 97, 98, 99});
    pats.push_back(std::move(p));
  }
  // 14..16: the last drop and the outro over the sunset.
  {
    Pattern p = drop(kPhraseA, true, false);
    sync_cycle(p, 0, 60, 4, {96, 97, 98, 99});
    pats.push_back(std::move(p));
  }
  {
    Pattern p = drop(kPhraseB, true, true);
    sync(p, 0, 80);
    sync_cycle(p, 32, 60, 4, {96, 97, 98, 99});
    pats.push_back(std::move(p));
  }
  {
    Pattern p{kRows};
    pads(p, 0, kMain, Pads::plain, 40);
    arpeggios(p, 0, kMain, Arp::eighths, 30);
    // Drums play for two bars, and the outro's second half goes on without them.
    kicks(p, 0, 2, Kick::four);
    hats(p, 0, 2, Hats::eighths);
    bassline(p, 0, kMain, Bass::long_notes);
    lead(p, 0, kOutroPhrase, 0x52);
    sync(p, 0, 80);
    pats.push_back(std::move(p));
  }
  // 17: the end.
  pats.push_back(ending());

  m.orders.clear();
  // Each pattern is played once, in the order it was added. The index is 8 bits wide, so there
  // must be fewer than 256 patterns for the loop to end.
  for (std::uint8_t i = 0; i < pats.size(); ++i) m.orders.push_back(i);
  m.restart = 0;
  return m;
}

}  // namespace datagen
