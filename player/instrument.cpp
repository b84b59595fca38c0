// Placeholder body so that the program links; replaced by the instrument stage.
#include "player/instrument.h"

namespace player {
void instrument_tick(ChannelState&) {}
}  // namespace player
