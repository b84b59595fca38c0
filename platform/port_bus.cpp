/*
 * Attaching a device copies its entries for unclaimed ports into the table that accesses look up.
 */
#include "platform/port_bus.h"

#include <stdexcept>

namespace platform {

void PortBus::attach(Device& device) {
  if (devices_.size() == 255) throw std::logic_error("the port bus takes at most 255 devices");
  devices_.push_back(&device);
  // Counted after the push, so the first device gets 1 and the 255th still fits the byte.
  const auto owner = static_cast<std::uint8_t>(devices_.size());
  for (std::uint16_t port : device.ports()) {
    if (owner_[port] != 0) continue;
    owner_[port] = owner;
    entries_[port] = device.port_entry(port);
  }
}

}  // namespace platform
