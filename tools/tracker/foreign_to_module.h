#pragma once
// A song that libxmp's loaders read (MOD, S3M, IT, ...) as an MXM module
// description, its effects turned into the MXM's by the rules of the family
// it belongs to, with what the MXM cannot hold recorded in `losses` as the
// XM conversion does. The sample memory is card_fit's business.
//
// What the conversion makes up for (the import adds the adjustments that
// the formats share with XM: a delayed note's sample volume, an offset past
// a sample's end):
//  - an instrument number without a note sets the volume of the sample that
//    instrument plays (ProTracker, Scream Tracker and Impulse Tracker do; an
//    MXM one sets that of the sample heard last): the volume column gets it;
//  - Scream Tracker's shared effect memory (D, E, F, I, J, K, L, Q, R with a
//    parameter of 0 take the last parameter of any of them) is written out
//    into the cells, following the order list;
//  - Scream Tracker's note cut (^^) is a note cut EC0.
// `file` is the song's own bytes, for the few header flags libxmp does not
// pass on (S3M's fast volume slides).
#include <cstdint>
#include <span>

#include "tools/tracker/card_fit.h"
#include "tools/tracker/foreign_effects.h"
#include "tools/tracker/losses.h"
#include "tools/writers/mxm_builder.h"

struct xmp_module;

namespace tracker {

struct ForeignOptions {
  // How far apart a MOD's left and right channels are, in percent: 100 hard
  // left and right as the Amiga plays them, 50 halfway to the centre.
  unsigned separation = 100;
};

// The family of a song by its bytes: S3M and IT by their marks, every other
// format libxmp reads as one of ProTracker's kind.
SongFamily family_of(std::span<const std::uint8_t> file);

tools::Module foreign_to_module(const xmp_module& song, SongFamily family, std::span<const std::uint8_t> file,
                                const ForeignOptions& options, Losses& losses, SampleLabels* labels = nullptr);

}  // namespace tracker
