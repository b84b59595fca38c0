// PlayerState and the player's operations.
#include "player/player.h"


namespace player {

PlayerState player_state;

void player_reset_state() { player_state = PlayerState{}; }

}  // namespace player
