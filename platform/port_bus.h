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
  PortBus() = default;
  // The decoders point at the bus's own open bus.
  PortBus(const PortBus&) = delete;
  PortBus& operator=(const PortBus&) = delete;

  // Registers `device` for each of its ports. A port that an earlier device
  // already decodes stays with that device.
  void attach(Device& device);

  // The device that decodes `port`, or null (an open bus).
  Device* device_at(std::uint16_t port) const {
    const std::uint8_t owner = owner_[port];
    return owner ? devices_[owner - 1] : nullptr;
  }
  // The device that answers `port`: the open bus (reads all ones, writes go
  // nowhere) where no device decodes it. An access is then one lookup and a
  // call, with no test for a missing device.
  Device& decoder(std::uint16_t port) const { return *decoders_[owner_[port]]; }
  // What answers each port for the program's port functions (65536, by
  // port): the device's port_entry, or the open bus.
  const PortEntry* entries() const { return entries_.data(); }
  // Every attached device, in the order of attachment.
  const std::vector<Device*>& devices() const { return devices_; }

 private:
  // No device on a port: reads give all ones, writes are lost.
  class OpenBus final : public Device {
   public:
    std::vector<std::uint16_t> ports() const override { return {}; }
    std::uint8_t in8(std::uint16_t) override { return 0xFF; }
    void out8(std::uint16_t, std::uint8_t) override {}
    std::uint16_t in16(std::uint16_t) override { return 0xFFFF; }
    void out16(std::uint16_t, std::uint16_t) override {}
  };

  std::vector<Device*> devices_;
  // For each port: 0 for no device, else the device's index in devices_ plus 1.
  std::vector<std::uint8_t> owner_ = std::vector<std::uint8_t>(65536, 0);
  // By owner: the open bus, then the devices in devices_' order.
  OpenBus open_bus_;
  std::vector<Device*> decoders_{&open_bus_};
  std::vector<PortEntry> entries_ = std::vector<PortEntry>(65536, open_bus_.port_entry(0));
};

}  // namespace platform
