#pragma once
// An XM song as an MXM module description: everything the MXM can hold is
// carried over as the XM means it; what it cannot hold is recorded in
// `losses` and left out or clipped as each loss's remedy says. The sample
// memory (1 MiB of card memory) is card_fit's business, not this step's.
#include "tools/writers/mxm_builder.h"
#include "tools/tracker/card_fit.h"
#include "tools/tracker/compensations.h"
#include "tools/tracker/losses.h"
#include "tools/tracker/xm_song.h"

namespace tracker {

// What the conversion's own choices are:
//  - an envelope switched off plays as switched off: a volume envelope
//    holding full volume while the key is held and silent from the tick after
//    the key is released (an XM note without a volume envelope stops at
//    key-off), a panning envelope at the centre;
//  - a loop that ends on an envelope's last point gets one point more, since
//    an MXM envelope loops back only from inside the loop end's segment;
//  - relative note and finetune become the transpose, 256 x note + 2 x
//    finetune (1/256 semitone);
//  - the panning slide P takes its nibbles the other way round (an XM Pxy
//    slides right by x, or left by y when x is 0; an MXM one left by its
//    high nibble, or right by its low one when that is 0);
//  - an empty sample is left out and the notes it held play no sample.
//  - with `notes` given (a song from a tracker), an envelope loop is written
//    so that it plays as a tracker plays it: the loop start's value where
//    the walk stands on the loop end's (see envelope_loop_as_tracker); and
//    a finetune E5x is kept as the extended command E5 (which does nothing
//    in an MXM) for finetune_as_fine_slide to write as a fine portamento,
//    where it is otherwise a loss.
// `labels`, when given, receives what each sample of the module is called
// in the XM ("instrument 3 sample 1 \"bassdrum\"").
tools::Module xm_to_module(const XmSong& song, Losses& losses, SampleLabels* labels = nullptr,
                           Adjustments* notes = nullptr);
// The same, taking the samples' points out of `song` instead of copying them.
tools::Module xm_to_module(XmSong&& song, Losses& losses, SampleLabels* labels = nullptr,
                           Adjustments* notes = nullptr);

// An envelope loop from point `start` to point `end` (start < end, points
// at ticks from the trigger) as a tracker plays it: on reaching the loop
// end's tick it goes on from the loop start's, so that the loop start's
// value is heard and the loop end's never. The player's walk instead hears
// the loop end's value for one tick and goes on one tick past the loop
// start: the two agree on every tick but that one. `e` holds the envelope's
// points up to the loop end as lengths; the loop end takes the loop start's
// value, and a point one tick before it keeps the segment leading there as
// it was. False, with `e` unchanged, when the envelope has no room for the
// extra points.
bool envelope_loop_as_tracker(tools::Envelope& e, std::uint8_t start, std::uint8_t end);

// The auto-vibrato waveform numbers of the two formats.
std::uint8_t mxm_autovib_wave(std::uint8_t xm_type);
std::uint8_t xm_vibrato_type(std::uint8_t mxm_wave);

// The panning-slide parameter in the other format. Each format reads one
// nibble first and the other only when the first is 0: an XM Pxy slides
// right by x, else left by y; an MXM one left by its high nibble, else right
// by its low one. Only the nibble that acts is carried over, so that a
// parameter with both set slides the same way in both; the conversion is
// the same in both directions.
constexpr std::uint8_t other_format_panslide(std::uint8_t p) {
  return static_cast<std::uint8_t>(p >> 4 ? p >> 4 : (p & 0x0F) << 4);
}

}  // namespace tracker
