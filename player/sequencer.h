#pragma once
// The sequencer tick: one call advances the song by one player tick.
namespace player {

void sequencer_tick();

}  // namespace player
