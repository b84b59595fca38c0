#pragma once
// A device on the emulated machine's port bus. Each device owns its state,
// lists the ports it decodes, answers them and tells the machine when its
// next event falls.
#include <cstdint>
#include <vector>

#include "platform/clock.h"
#include "platform/port_table.h"

namespace platform {

class Device {
 public:
  virtual ~Device() = default;

  // The ports the device decodes, registered on the bus when it is attached.
  virtual std::vector<std::uint16_t> ports() const = 0;

  virtual std::uint8_t in8(std::uint16_t port) = 0;
  virtual void out8(std::uint16_t port, std::uint8_t value) = 0;
  // 16-bit accesses; by default two byte accesses, low byte first. (Out of
  // line, so that a 16-bit access is a plain jump to the device's own.)
  virtual std::uint16_t in16(std::uint16_t port);
  virtual void out16(std::uint16_t port, std::uint16_t value);

  // What answers `port` (one of ports()) for the program's port functions:
  // by default functions that make the accesses above. A device may give
  // functions of its own for a port, which need not tell the ports apart.
  virtual PortEntry port_entry(std::uint16_t port);

  // The emulated time of the device's next event after `now` (something a
  // waiting program could be waiting for), or kNever.
  virtual Counts next_event(Counts /*now*/) { return kNever; }
  // Brings the device's own state (and its output) up to `now`.
  virtual void advance(Counts /*now*/) {}
};

}  // namespace platform
