#pragma once
// Sync cues: the sync values a show waits for, placed at song positions.
// A cue file has one cue per line, "ORDER:ROW VALUE" (order position and row
// as a tracker shows them, decimal, counted from 0; VALUE 0..255); "#"
// starts a comment, blank lines are ignored:
//
//   # the logo, then the first dance
//   0:0   1
//   2:32  2
//
// Placing a cue writes effect S with the value into the effect column of the
// first channel whose effect cell on that row is empty.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/writers/mxm_builder.h"

namespace tracker {

struct Cue {
  std::uint32_t order = 0;
  std::uint32_t row = 0;
  std::uint8_t value = 0;
  unsigned line = 0;  // line of the cue file, for messages; 0 when not from a file
  bool operator==(const Cue& o) const { return order == o.order && row == o.row && value == o.value; }
};

struct CueParse {
  std::vector<Cue> cues;
  std::string error;  // "line 4: ..." when the text is not a cue file
};
CueParse parse_cues(std::string_view text);

// The cue file text of `cues`, one line each.
std::string format_cues(const std::vector<Cue>& cues);

// Places the cues into the module's patterns. A cue whose row already sets
// that sync value (effect S or EF) is there already and changes nothing; a
// pattern that other orders also play is copied for the order that gets
// the cue, so that the value is set only where the cue says. Returns an
// empty string, or what is wrong, with the cue's line: an order or row the
// song does not have, a row that sets another sync value, a row without a
// free effect cell. Nothing is changed when a cue is refused.
std::string place_cues(tools::Module& m, const std::vector<Cue>& cues);

// Takes every sync effect (S and EF) out of the patterns; a cell left with
// nothing to do goes too.
void remove_syncs(tools::Module& m);

// Every song position (order and row) at which a row sets the sync value,
// with the value that stands after the row's start (the highest channel's).
std::vector<Cue> module_cues(const tools::Module& m);

}  // namespace tracker
