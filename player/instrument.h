#pragma once
// The per-tick instrument stage: volume scaling, fade-out, volume and panning
// envelopes, auto-vibrato.
#include "player/channel.h"

namespace player {

void instrument_tick(ChannelState& channel);

}  // namespace player
