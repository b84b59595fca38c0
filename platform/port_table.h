#pragma once
// What answers each I/O port, as the program's port functions reach it: for
// every port the device and its plain functions for the four accesses, so
// that an access is a table lookup and one call, with no dispatch on the
// device's class or the port on the way.
#include <cstdint>

namespace platform {

struct PortFunctions {
  std::uint8_t (*in8)(void* device, std::uint16_t port);
  std::uint16_t (*in16)(void* device, std::uint16_t port);
  void (*out8)(void* device, std::uint16_t port, std::uint8_t value);
  void (*out16)(void* device, std::uint16_t port, std::uint16_t value);
};

struct PortEntry {
  void* device;
  const PortFunctions* functions;
};

namespace detail {
// The current machine's view of the bus for the program's port functions:
// what answers each port (65536 entries, by port; with a port cost or the
// port log on, every entry is the machine's own path, which moves time or
// logs before the device answers, so that the usual access has no test for
// them), and whether port writes take that path (for what holds an entry of
// its own). Globals rather than a table behind a pointer: one load fewer an access.
extern const PortEntry* g_port_entries;
extern bool g_slow_port_writes;
}  // namespace detail

}  // namespace platform
