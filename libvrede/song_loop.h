#pragma once
// Tells when a song played tick by tick has looped: when the sequencer moves
// to a row it has already played since the start (or since the last loop),
// other than by a pattern loop. That is the jump back to the restart
// position after the last order, a position jump or break back into rows
// already heard, and for a one-order song the wrap to its own first row.
#include <cstdint>
#include <unordered_set>

#include "player/player_state.h"

namespace vrede {

struct SongLoopWatch {
  std::unordered_set<std::uint64_t> played;  // order << 32 | row, since the last loop
  bool started = false;
  std::uint32_t order = 0, row = 0;  // the row read last
  bool replaying = false;            // a pattern loop is repeating rows of `order`
  std::uint64_t loops = 0;           // loops seen so far
};

// Call after every player tick (a player run's tick). True when the row read
// at this tick completes a loop of the song; `watch.loops` then counts it.
bool watch_song_loop(SongLoopWatch& watch, const player::PlayerState& ps);

}  // namespace vrede
