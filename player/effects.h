#pragma once
// The effect engine: 136 handler slots in four blocks (row start of the
// effect column, row start of the volume column, every tick of the effect
// column, every tick of the volume column).
#include <cstdint>

#include "player/channel.h"

namespace player {

constexpr unsigned kSlotRowEffect = 0;     // + effect 0..51
constexpr unsigned kSlotRowVolume = 52;    // + volume command 0..15
constexpr unsigned kSlotTickEffect = 68;   // + effect 0..51
constexpr unsigned kSlotTickVolume = 120;  // + volume command 0..15
constexpr unsigned kSlotCount = 136;

void effect_dispatch(unsigned slot, ChannelState& channel);

}  // namespace player
