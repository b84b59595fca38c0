#pragma once
// The voice output stage: moves every channel's card values and voice
// requests onto its GF1 voice, once per player tick.
#include <cstdint>

namespace gus {

void voice_output();
void voice_ramp_to(std::uint16_t target);
void voice_ramp_down();

}  // namespace gus
