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

struct PortTable {
  // 65536, by port. With a port cost or the port log on, every entry is the
  // machine's own path, which moves time or logs before the device answers;
  // else what the bus decodes. The usual access thus has no test for them.
  const PortEntry* entries = nullptr;
  // Port writes take the machine's path (for what holds an entry of its own).
  bool slow_writes = false;
};

namespace detail {
// The current machine's table.
extern const PortTable* g_port_table;
}  // namespace detail

}  // namespace platform
