// Placeholder body so that the program links; replaced by the effect engine.
#include "player/effects.h"

namespace player {
void effect_dispatch(unsigned, ChannelState&) {}
}  // namespace player
