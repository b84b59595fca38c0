// Placeholder body so that the program links; replaced by the sequencer.
#include "player/sequencer.h"

namespace player {
void sequencer_tick() {}
}  // namespace player
