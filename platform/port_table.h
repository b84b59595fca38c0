#pragma once
// What answers each I/O port, as the program's port functions reach it: for
// every port the device and its plain functions for the four accesses, so
// that an access is a table lookup and one call, with no dispatch on the
// device's class or the port on the way.
#include <cstddef>
#include <cstdint>

namespace platform {

struct PortFunctions {
  std::uint8_t (*in8)(void* device, std::uint16_t port);
  std::uint16_t (*in16)(void* device, std::uint16_t port);
  void (*out8)(void* device, std::uint16_t port, std::uint8_t value);
  void (*out16)(void* device, std::uint16_t port, std::uint16_t value);
  // The string output (rep outsb): `count` bytes written to the port in
  // turn, each as out8 writes it; null where the device has no quicker way
  // than that many out8 (as for the machine's own path, which logs and
  // costs every write).
  void (*out8_string)(void* device, std::uint16_t port, const std::uint8_t* values, std::size_t count) = nullptr;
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
