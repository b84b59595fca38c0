#pragma once
// The check that a module image is safe for the player to take. A module is
// outside input: before the player takes it, every place that the loader,
// the sequencer, the note trigger and the instrument stage will read is
// checked to lie inside the image, every value that they use as an index
// or a divisor to be in range, and every value whose range the format fixes
// and that would play wrongly outside it (volumes, sample addresses and
// modes, extended command values, the pitch limits) to be in that range.
// The image is only read.
#include <cstddef>
#include <cstdint>
#include <string>

namespace player {

// Empty when the player can take the image (`length` bytes); otherwise one
// line saying what is wrong, in the order in which the checks look, for
// instance "pattern 3 (order 7) runs past the end of the file in row 12".
std::string module_image_problem(const std::uint8_t* image, std::size_t length);

}  // namespace player
