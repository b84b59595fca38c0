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
  // A port cost or the port log: reads, or writes, take the machine's own
  // path, which moves time or logs before the device answers.
  bool slow_reads = false;
  bool slow_writes = false;
  const PortEntry* entries = nullptr;  // 65536, by port
};

namespace detail {
// The current machine's table.
extern const PortTable* g_port_table;
}  // namespace detail

}  // namespace platform
