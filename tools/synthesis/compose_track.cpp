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

namespace {

// The next token of `line` from `i` on, between spaces; empty at the line's
// end. `i` moves past it.
std::string_view next_token(std::string_view line, std::size_t& i) {
  while (i < line.size() && line[i] == ' ') ++i;
  std::size_t j = i;
  while (j < line.size() && line[j] != ' ') ++j;
  const std::string_view token = line.substr(i, j - i);
  i = j;
  return token;
}

// The volume of a note token's ":NN" part (`token` is longer than its note).
unsigned token_volume(std::string_view token) {
  if (token[3] != ':' || token.size() == 4) throw MxmBuildError("bad track token: " + std::string(token));
  unsigned v = 0;
  for (char ch : token.substr(4)) {
    if (ch < '0' || ch > '9') throw MxmBuildError("bad volume in track token: " + std::string(token));
    v = v * 10 + static_cast<unsigned>(ch - '0');
  }
  return v;
}

// What the holds after a note carry.
struct Hold {
  std::uint8_t effect = effect::none;
  std::uint8_t param = 0;
};

// A note token ("C-4", "C-4:40", a slide "~C-4") at `row`; the hold it leaves.
Hold put_note_token(Pattern& pattern, std::uint32_t row, const Track& track, std::string_view token) {
  const bool slide = token.front() == '~';
  if (slide) token.remove_prefix(1);
  if (token.size() < 3) throw MxmBuildError("bad track token: " + std::string(token));
  const int n = note(token.substr(0, 3)) + track.transpose;
  if (n < kLowestNote || n > kHighestNote) throw MxmBuildError("transposed note out of range: " + std::string(token));
  Cell& c = cell_at(pattern, row, track.channel);
  c.note = static_cast<std::uint8_t>(n);
  // A slide carries no instrument number: that would re-key the envelopes.
  c.instrument = slide ? 0 : track.instrument;
  if (token.size() > 3) c.volume = volcol::set(token_volume(token));
  if (!slide) return {track.hold_effect, track.hold_param};
  c.effect = effect::tone_porta;
  c.param = track.slide_param;
  return {effect::tone_porta, 0};
}

}  // namespace

std::uint32_t put_track(Pattern& pattern, std::uint32_t first_row, const Track& track, std::string_view line) {
  std::uint32_t row = first_row;
  std::size_t i = 0;
  Hold hold;
  for (std::string_view token = next_token(line, i); !token.empty(); token = next_token(line, i), ++row) {
    if (token == "-") {
      if (hold.effect != effect::none) {
        put_effect(pattern, row, track.channel, hold.effect, hold.param);
        hold.param = 0;
      }
      continue;
    }
    hold = {};
    if (token == "^")
      cell_at(pattern, row, track.channel).note = kKeyOff;
    else if (token != ".")
      hold = put_note_token(pattern, row, track, token);
  }
  return row - first_row;
}

}  // namespace tools
