#pragma once
// The note trigger: starts, stops, delays and retargets notes from the cells
// of a pattern entry (event_* in PlayerState).
#include "player/channel.h"

namespace player {

void note_trigger(ChannelState& channel);

}  // namespace player
