#pragma once
// Writing one channel of a pattern as a line of text, the way a tracker
// shows it: one token per row.
//
//   "E-5 . A-5 . C-6 . . . ^ . G-5:40 ."
//
// A note name puts that note with the track's instrument; ":NN" after it sets
// the volume (0..64, decimal) through the volume column; "." leaves the row
// empty; "^" is a key off; "-" holds the note before it. A note written
// "~C-6" slides there from the note that sounds (tone portamento), and the
// holds after it keep sliding. Holds after a plain note carry the track's
// hold effect when it has one (vibrato, say): the first hold with its
// parameter, the later ones with 0, which keeps the effect's memory. Other
// effects are added with put_effect.
#include <cstdint>
#include <string_view>

#include "tools/writers/mxm_builder.h"

namespace tools {

struct Track {
  std::uint8_t channel = 0;
  std::uint8_t instrument = 0;
  int transpose = 0;  // semitones added to every note
  std::uint8_t hold_effect = effect::none;  // effect on the rows that hold a note
  std::uint8_t hold_param = 0;
  std::uint8_t slide_param = 0x10;  // tone-portamento speed of "~" notes
};

// Writes the tokens from `first_row` on; returns the number of rows the line
// covers. Throws MxmBuildError on a token it cannot read.
std::uint32_t put_track(Pattern& pattern, std::uint32_t first_row, const Track& track, std::string_view line);

// Adds an effect (and optionally a volume byte) to the cell of a channel in a
// row, keeping whatever note and instrument it already has.
void put_effect(Pattern& pattern, std::uint32_t row, std::uint8_t channel, std::uint8_t effect, std::uint8_t param);
void put_volume(Pattern& pattern, std::uint32_t row, std::uint8_t channel, std::uint8_t volume_byte);
// The cell of a channel in a row, created empty when it is not there yet.
Cell& cell_at(Pattern& pattern, std::uint32_t row, std::uint8_t channel);

}  // namespace tools
