#pragma once
// The program's port functions: 8- and 16-bit reads and writes on the bus.
// Inline: the card's registers see some ten thousand accesses a second of
// music, and a sample upload two for every byte.
#include <cstddef>
#include <cstdint>

#include "platform/port_table.h"

namespace platform {

namespace detail {
// Writes through the machine, with its port cost and port log.
void outp_slow(std::uint16_t port, std::uint8_t value);
void outpw_slow(std::uint16_t port, std::uint16_t value);
}  // namespace detail

inline std::uint8_t inp(std::uint16_t port) {
  const PortEntry& entry = detail::g_port_entries[port];
  return entry.functions->in8(entry.device, port);
}

inline std::uint16_t inpw(std::uint16_t port) {
  const PortEntry& entry = detail::g_port_entries[port];
  return entry.functions->in16(entry.device, port);
}

inline void outp(std::uint16_t port, std::uint8_t value) {
  const PortEntry& entry = detail::g_port_entries[port];
  entry.functions->out8(entry.device, port, value);
}

inline void outpw(std::uint16_t port, std::uint16_t value) {
  const PortEntry& entry = detail::g_port_entries[port];
  entry.functions->out16(entry.device, port, value);
}

// The processor's string output to a port (rep outsb): `count` bytes from
// `values` written in turn, the same writes as that many outp (a palette is
// 768 writes to the DAC's data port).
inline void outsb(std::uint16_t port, const std::uint8_t* values, std::size_t count) {
  const PortEntry& entry = detail::g_port_entries[port];
  if (entry.functions->out8_string) return entry.functions->out8_string(entry.device, port, values, count);
  for (std::size_t i = 0; i < count; ++i) entry.functions->out8(entry.device, port, values[i]);
}

// A port that the program reads many times over (the card's settling
// reads): what answers it is looked up once, when the object is made. Each
// read is the same access as inp's: reads take the machine's path only for
// a port cost, which a machine keeps for its life. Valid while the current
// machine lives.
class InPort {
 public:
  explicit InPort(std::uint16_t port)
      : port_(port),
        device_(detail::g_port_entries[port].device),
        in8_(detail::g_port_entries[port].functions->in8) {}

  std::uint8_t in8() const { return in8_(device_, port_); }

 private:
  std::uint16_t port_;
  void* device_;
  std::uint8_t (*in8_)(void* device, std::uint16_t port);
};

// A port that the program writes many times over (a sample upload's address
// and data ports): what answers it is looked up once, when the object is
// made, so that each write is a test for the slow path and one call. Each
// write is the same access as outp's or outpw's, port cost and port log
// included. Valid while the current machine lives.
class OutPort {
 public:
  explicit OutPort(std::uint16_t port)
      : port_(port),
        device_(detail::g_port_entries[port].device),
        out8_(detail::g_port_entries[port].functions->out8),
        out16_(detail::g_port_entries[port].functions->out16) {}

  void out8(std::uint8_t value) const {
    if (detail::g_slow_port_writes) [[unlikely]]
      return detail::outp_slow(port_, value);
    out8_(device_, port_, value);
  }
  void out16(std::uint16_t value) const {
    if (detail::g_slow_port_writes) [[unlikely]]
      return detail::outpw_slow(port_, value);
    out16_(device_, port_, value);
  }

 private:
  std::uint16_t port_;
  void* device_;
  void (*out8_)(void* device, std::uint16_t port, std::uint8_t value);
  void (*out16_)(void* device, std::uint16_t port, std::uint16_t value);
};

}  // namespace platform
