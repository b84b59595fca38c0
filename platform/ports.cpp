// The program's port functions, routed to the current machine's bus.
#include "platform/ports.h"

#include "platform/machine.h"

namespace platform {

std::uint8_t inp(std::uint16_t port) { return machine().in8(port); }
std::uint16_t inpw(std::uint16_t port) { return machine().in16(port); }
void outp(std::uint16_t port, std::uint8_t value) { machine().out8(port, value); }
void outpw(std::uint16_t port, std::uint16_t value) { machine().out16(port, value); }

}  // namespace platform
