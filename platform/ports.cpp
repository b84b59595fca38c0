// The program's port functions' slow path, through the current machine.
#include "platform/ports.h"

#include "platform/machine.h"

namespace platform {

namespace detail {
const PortEntry* g_port_entries = nullptr;
bool g_slow_port_writes = false;

void outp_slow(std::uint16_t port, std::uint8_t value) { machine().out8(port, value); }
void outpw_slow(std::uint16_t port, std::uint16_t value) { machine().out16(port, value); }
}  // namespace detail

}  // namespace platform
