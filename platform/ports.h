#pragma once
// The program's port functions: 8- and 16-bit reads and writes on the bus.
#include <cstdint>

namespace platform {

std::uint8_t inp(std::uint16_t port);
std::uint16_t inpw(std::uint16_t port);
void outp(std::uint16_t port, std::uint8_t value);
void outpw(std::uint16_t port, std::uint16_t value);

}  // namespace platform
