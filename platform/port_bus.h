#pragma once
// The machine's I/O port bus: what answers each of the 65536 ports. A device
// lists the ports it decodes when it is attached, and every access, the
// program's and the machine's, looks its port up in one table.
#include <cstdint>
#include <vector>

#include "platform/device.h"

namespace platform {

class PortBus {
 public:
  PortBus() = default;
  // The table's empty entries point at the bus's own open bus.
  PortBus(const PortBus&) = delete;
  PortBus& operator=(const PortBus&) = delete;

  // Registers `device` for each of its ports. A port that an earlier device
  // already decodes stays with that device.
  void attach(Device& device);

  // What answers each port (65536, by port): the device's port_entry, or
  // the open bus (reads all ones, writes go nowhere) where no device decodes
  // it. An access is then one lookup and a call, with no test for a missing
  // device.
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
  OpenBus open_bus_;
  std::vector<PortEntry> entries_ = std::vector<PortEntry>(65536, open_bus_.port_entry(0));
};

}  // namespace platform
