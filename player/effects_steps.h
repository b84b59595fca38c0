#pragma once
// The steps that several effect commands share (arpeggio, tone portamento,
// vibrato, tremolo, the slides, multi-retrigger, key off and note cut, note
// delay, pattern loop). The handler table in effects.cpp is built from them.
#include <cstdint>

#include "player/channel.h"
#include "player/player_state.h"

namespace player {

// True on the ticks of a row after its first (first_tick = 0).
inline bool later_tick() { return player_state.first_tick == 0; }

// Per-tick steps. Those that act on later ticks only test that themselves,
// so a handler can run them on every tick.
void arpeggio_step(ChannelState& channel);
void tone_portamento_step(ChannelState& channel);
void vibrato_step(ChannelState& channel);
void tremolo_step(ChannelState& channel);
void volume_slide_step(ChannelState& channel);
void global_volume_slide_step(ChannelState& channel);
void panning_slide_step(ChannelState& channel);
void multi_retrigger_step(ChannelState& channel);
void note_delay_step(ChannelState& channel);
// True on the one tick of the row at which K and EC act (tick_param).
bool at_tick_param(const ChannelState& channel);

// Row-start rules.
void pattern_loop(ChannelState& channel, std::uint8_t x);
// The new volume of a multi-retrigger with volume-change code x, held to 0..64.
std::uint8_t retrigger_volume(std::uint8_t volume, std::uint8_t code);

// Volume and panning limits.
std::uint8_t volume_up(std::uint8_t volume, unsigned amount);    // held to 64
std::uint8_t volume_down(std::uint8_t volume, unsigned amount);  // held to 0
std::uint8_t panning_up(std::uint8_t panning, unsigned amount);  // held to 255
std::uint8_t panning_down(std::uint8_t panning, unsigned amount);  // held to 0

}  // namespace player
