#pragma once
// Tells when a song played tick by tick has come round. Two questions, two
// watches, both looking at the player's state on a row's first tick:
//
//  - SongLoopWatch: the song has come round when the sequencer arrives at a
//    row it has already played (since the start, or since it last came
//    round) other than by a pattern loop's jump back or while a pattern loop
//    repeats its rows. That is the jump back to the restart position after
//    the last order, a position jump or break back into rows already heard
//    (also onto a row that holds a pattern loop), and for a one-order song
//    the wrap to its own first row. It is where XM players end a song, and
//    what `render --loops`, `syncs`, the library's loop count and the sync
//    placement count.
//  - SongCycleWatch: the song repeats for good. Which rows come next depends
//    on the order and row, the jump pending and every channel's pattern-loop
//    counter and start row; how long they take, on the speed and the tick
//    length. When all of those are again as they were on an earlier row's
//    first tick, everything from there on is a repetition: what the song has
//    not done since then it never does. Only the rows the sequencer arrives
//    at by a jump or an order change are kept (a repetition has one at
//    least: rows read in order only go forward), so that a long pattern
//    costs no memory. The show's timeline decides on that,
//    so that a show waiting for a value its song never sets is found out
//    however long the song takes to repeat.
#include <cstdint>
#include <unordered_set>

#include "player/player_state.h"

namespace vrede {

struct SongLoopWatch {
  std::unordered_set<std::uint64_t> played;  // order << 32 | row, since the last loop
  bool started = false;
  std::uint32_t order = 0, row = 0;  // the row read last
  bool jump = false;       // that row left a jump pending
  bool loop_jump = false;  // and the jump is a pattern loop's
  bool replaying = false;  // the rows now read repeat a pattern loop's body
  std::uint64_t loops = 0;  // loops seen so far
};

// Call after every player tick (a player run's tick). True when the row read
// at this tick completes a loop of the song; `watch.loops` then counts it.
bool watch_song_loop(SongLoopWatch& watch, const player::PlayerState& ps);

// The sequencing state that decides what the song plays from a row's first
// tick on.
struct SongFlowState {
  std::uint32_t order = 0, row = 0;
  std::int32_t next_order = -1;
  std::uint32_t next_row = 0;
  std::uint32_t timer_period = 0;
  std::uint8_t speed = 0;
  std::uint8_t channels = 0;
  std::uint8_t loop_count[32] = {}, loop_row[32] = {};
  bool operator==(const SongFlowState& other) const;
};

struct SongFlowHash {
  std::size_t operator()(const SongFlowState& s) const;
};

struct SongCycleWatch {
  std::unordered_set<SongFlowState, SongFlowHash> seen;  // since the start, or since the last repeat
  bool started = false;
  std::uint32_t order = 0, row = 0;  // the row read last
  bool jump = false;                 // that row left a jump pending
  std::uint64_t repeats = 0;
};

// Call after every player tick. True when the row read at this tick begins
// the song's repetition anew: the first time, the state of an earlier row
// has come back; after that, once per period of the repetition.
bool watch_song_cycle(SongCycleWatch& watch, const player::PlayerState& ps);

}  // namespace vrede
