// The one player state.
#include "player/player_state.h"

namespace player {

PlayerState player_state;

void player_reset_state() { player_state = PlayerState{}; }

}  // namespace player
