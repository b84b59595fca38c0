#pragma once
// The player's operations that join it to the card and the timer: loading a
// module (the card's port, the sample upload), and starting and stopping the
// music (the card's start and stop, the timer interrupt taken and given back).
#include <cstddef>
#include <cstdint>

namespace driver {

// Takes the module image (the whole MXM file, `image_length` bytes, kept in
// place by the caller) and uploads its samples to the card. 1 when accepted;
// 0 for a wrong magic and for an image that would make the player read or
// write outside the image or its records.
std::uint32_t player_load(std::uint32_t port_source, std::uint32_t longest_slice,
                          std::uint8_t* image, std::size_t image_length);
void player_start(std::uint32_t start_order);
void player_stop();

}  // namespace driver
