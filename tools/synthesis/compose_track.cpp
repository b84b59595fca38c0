/*
 * Turns a line of text into pattern cells for one channel, one row per token. put_track steps
 * through the tokens and reaches cells through cell_at, which finds or creates them, so text,
 * effects and volumes can be layered on the same row. What a "-" writes depends on the tokens
 * before it, through the two hold variables.
 */
#include "tools/synthesis/compose_track.h"

#include <string>

namespace tools {

// The reference points into the row's cell list, so adding a cell for another channel to that row
// may invalidate it.
Cell& cell_at(Pattern& pattern, std::uint32_t row, std::uint8_t channel) {
  if (row >= pattern.row_count())
    throw MxmBuildError("row " + std::to_string(row) + " is beyond the pattern's " +
                        std::to_string(pattern.row_count()) + " rows");
  for (Cell& c : pattern.rows[row])
    if (c.channel == channel) return c;
  pattern.rows[row].push_back(Cell{.channel = channel});
  return pattern.rows[row].back();
}

void put_effect(Pattern& pattern, std::uint32_t row, std::uint8_t channel, std::uint8_t effect, std::uint8_t param) {
  Cell& c = cell_at(pattern, row, channel);
  c.effect = effect;
  c.param = param;
}

void put_volume(Pattern& pattern, std::uint32_t row, std::uint8_t channel, std::uint8_t volume_byte) {
  cell_at(pattern, row, channel).volume = volume_byte;
}

// Cells are written as the tokens are read, so a bad token throws with the earlier rows already in
// the pattern.
std::uint32_t put_track(Pattern& pattern, std::uint32_t first_row, const Track& track, std::string_view line) {
  std::uint32_t row = first_row;
  std::size_t i = 0;
  // What the holds after the last note carry.
  std::uint8_t hold_effect = effect::none;
  std::uint8_t hold_param = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    if (i >= line.size()) break;
    std::size_t j = i;
    while (j < line.size() && line[j] != ' ') ++j;
    std::string_view token = line.substr(i, j - i);
    i = j;
    if (token == "-") {
      // Without a hold effect the row is only counted and no cell is made. With one, the parameter
      // goes out once and is 0 from then on: 0x48 gives 0x48, 0, 0.
      if (hold_effect != effect::none) {
        put_effect(pattern, row, track.channel, hold_effect, hold_param);
        hold_param = 0;
      }
      ++row;
      continue;
    }
    // Any token but "-" ends the hold, so a "-" that follows "." or "^" carries no effect.
    hold_effect = effect::none;
    if (token == ".") {
      ++row;
      continue;
    }
    if (token == "^") {
      cell_at(pattern, row, track.channel).note = kKeyOff;
      ++row;
      continue;
    }
    const bool slide = token.front() == '~';
    if (slide) token.remove_prefix(1);
    if (token.size() < 3) throw MxmBuildError("bad track token: " + std::string(token));
    // Kept as an int so that a transposition below or above the range is caught before the cast to
    // a byte.
    const int n = note(token.substr(0, 3)) + track.transpose;
    if (n < kLowestNote || n > kHighestNote) throw MxmBuildError("transposed note out of range: " + std::string(token));
    Cell& c = cell_at(pattern, row, track.channel);
    c.note = static_cast<std::uint8_t>(n);
    // A slide carries no instrument number: that would re-key the envelopes.
    c.instrument = slide ? 0 : track.instrument;
    if (token.size() > 3) {
      // A colon must follow the three-character name, with at least one digit after it. In
      // "G-5:40" the digits build up as 4, then 4 * 10 + 0 = 40.
      if (token[3] != ':' || token.size() == 4) throw MxmBuildError("bad track token: " + std::string(token));
      unsigned v = 0;
      for (char ch : token.substr(4)) {
        if (ch < '0' || ch > '9') throw MxmBuildError("bad volume in track token: " + std::string(token));
        v = v * 10 + static_cast<unsigned>(ch - '0');
      }
      c.volume = volcol::set(v);
    }
    // A slide takes over the cell's effect, while a plain note leaves in place one that was put
    // there earlier.
    if (slide) {
      c.effect = effect::tone_porta;
      c.param = track.slide_param;
      hold_effect = effect::tone_porta;
      hold_param = 0;
    } else {
      hold_effect = track.hold_effect;
      hold_param = track.hold_param;
    }
    ++row;
  }
  // Counts the empty and held rows too, so "E-5 . A-5" gives 3 and a following line can start at
  // first_row + 3.
  return row - first_row;
}

}  // namespace tools
