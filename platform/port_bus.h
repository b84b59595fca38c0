#pragma once
// The machine's I/O port bus: which device answers each of the 65536 ports.
// A device lists the ports it decodes when it is attached, and every access
// looks its port up in one table.
#include <cstdint>
#include <vector>

#include "platform/device.h"

namespace platform {

class PortBus {
 public:
  // Registers `device` for each of its ports. A port that an earlier device
  // already decodes stays with that device.
  void attach(Device& device);

  // The device that decodes `port`, or null (an open bus).
  Device* device_at(std::uint16_t port) const {
    const std::uint8_t owner = owner_[port];
    return owner ? devices_[owner - 1] : nullptr;
  }
  // Every attached device, in the order of attachment.
  const std::vector<Device*>& devices() const { return devices_; }

 private:
  std::vector<Device*> devices_;
  // For each port: 0 for no device, else the device's index in devices_ plus 1.
  std::vector<std::uint8_t> owner_ = std::vector<std::uint8_t>(65536, 0);
};

}  // namespace platform
