#pragma once
// A module's rows in the order the player plays them, without playing: the
// sequencer's rules for orders, position jumps, pattern breaks, pattern
// loops and the speed, and each channel's instrument as the note trigger
// takes it up. What a conversion needs to know about a cell that depends on
// how the song gets there: the speeds a row is played at, the instrument a
// channel is sounding when a row is read.
#include <cstdint>
#include <vector>

#include "tools/writers/mxm_builder.h"

namespace tracker {

struct RowVisits {
  bool by_three = false;  // played at a speed that is a multiple of 3
  bool other_speed = false;
  // The instrument each channel sounds when the row is read: 0 none, 0xFF
  // several on different visits.
  std::vector<std::uint8_t> instrument;
};

// visits[pattern][row]; rows never played are left with no visit.
using ModuleVisits = std::vector<std::vector<RowVisits>>;

// Walks from order 0 until the sequencing comes back to a state it had (the
// song repeats from there) or `most_rows` rows have been read.
ModuleVisits walk_module(const tools::Module& m, std::uint64_t most_rows = 1u << 20);

}  // namespace tracker
