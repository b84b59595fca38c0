#pragma once
// Plays rows of one channel through the effect handlers in the order the
// sequencer uses (tick copies reset, row-start slots of the volume column and
// the effect on the row's first tick, then the per-tick slots on every tick,
// pattern-delay repetitions with first_tick 0), without the note trigger and
// the instrument stage. For effect tests that need no module.
#include <cstdint>
#include <functional>

#include "player/channel.h"

namespace effects_test {

// The cells of one channel's entry; an entry without a volume byte or an
// effect reads 0 in that cell.
struct Cells {
  std::uint8_t volume = 0;  // the whole volume byte
  std::uint8_t effect = 0;
  std::uint8_t param = 0;
};

// Called after the per-tick pass of every tick, with the tick's number
// counted from the row's first tick (0, 1, ...).
using TickObserver = std::function<void(unsigned tick_in_row, const player::ChannelState&)>;

// Sets the tick copies from the persistent values, as every tick begins.
void reset_tick_values(player::ChannelState& channel);

// The row-start work of one channel with an entry: the volume byte split
// into command and x, slot 52 + command, then the effect's slot.
void row_start(player::ChannelState& channel, const Cells& cells);

// The per-tick slots of one channel: the volume column's, then the effect's.
void tick_pass(player::ChannelState& channel);

// Plays one whole row (speed ticks, times 1 + the pattern delay set in it) of
// a channel with an entry. After each tick start_offset is handed on as the
// output stage does (observe it in the observer). Returns the ticks played.
unsigned play_row(player::ChannelState& channel, const Cells& cells, const TickObserver& observe = {});

}  // namespace effects_test
