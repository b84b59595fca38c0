// A device's 16-bit port accesses where it has none of its own, and the
// functions that make its accesses for the port table.
#include "platform/device.h"

namespace platform {

std::uint16_t Device::in16(std::uint16_t port) {
  std::uint8_t lo = in8(port);
  std::uint8_t hi = in8(static_cast<std::uint16_t>(port + 1));
  return static_cast<std::uint16_t>(lo | (hi << 8));
}

void Device::out16(std::uint16_t port, std::uint16_t value) {
  out8(port, static_cast<std::uint8_t>(value));
  out8(static_cast<std::uint16_t>(port + 1), static_cast<std::uint8_t>(value >> 8));
}

namespace {
Device& as_device(void* device) { return *static_cast<Device*>(device); }

constexpr PortFunctions kVirtualAccesses = {
    [](void* d, std::uint16_t port) { return as_device(d).in8(port); },
    [](void* d, std::uint16_t port) { return as_device(d).in16(port); },
    [](void* d, std::uint16_t port, std::uint8_t value) { as_device(d).out8(port, value); },
    [](void* d, std::uint16_t port, std::uint16_t value) { as_device(d).out16(port, value); },
};
}  // namespace

PortEntry Device::port_entry(std::uint16_t) { return {this, &kVirtualAccesses}; }

}  // namespace platform
