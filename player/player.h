#pragma once
// The player's own operations: taking a module image, the master volume and
// the three queries. Loading onto the card, start and stop join the player
// to the card and the timer; they are the driver's.
#include <cstddef>
#include <cstdint>

#include "player/player_state.h"

namespace player {

constexpr std::uint32_t kPortSourceDirect = 0x80000000u;  // bits 0..30 hold the port
constexpr std::uint32_t kLongestSlice = 65536;
constexpr std::uint32_t kTempoDividend = 2983615;  // timer_period = this / tempo

// Checks and takes the module image (the whole MXM file, `image_length`
// bytes, kept in place by the caller): the header into the player state, the
// sample data decoded in place when it is delta-coded. 1 when accepted; 0 for
// a wrong magic and for an image that would make the player read or write
// outside the image or its records.
std::uint32_t player_take_image(std::uint8_t* image, std::size_t image_length);
void player_set_volume(std::uint8_t volume);
std::uint8_t player_get_sync();
std::uint16_t player_get_position();
std::uint32_t player_get_clock();

}  // namespace player
