#pragma once
// The program's port functions: 8- and 16-bit reads and writes on the bus.
// Inline: the card's registers see some ten thousand accesses a second of
// music, and a sample upload two for every byte.
#include <cstdint>

#include "platform/port_table.h"

namespace platform {

namespace detail {
// The accesses through the machine, with its port cost and port log.
std::uint8_t inp_slow(std::uint16_t port);
std::uint16_t inpw_slow(std::uint16_t port);
void outp_slow(std::uint16_t port, std::uint8_t value);
void outpw_slow(std::uint16_t port, std::uint16_t value);
}  // namespace detail

inline std::uint8_t inp(std::uint16_t port) {
  const PortTable& table = *detail::g_port_table;
  if (table.slow_reads) [[unlikely]]
    return detail::inp_slow(port);
  const PortEntry& entry = table.entries[port];
  return entry.functions->in8(entry.device, port);
}

inline std::uint16_t inpw(std::uint16_t port) {
  const PortTable& table = *detail::g_port_table;
  if (table.slow_reads) [[unlikely]]
    return detail::inpw_slow(port);
  const PortEntry& entry = table.entries[port];
  return entry.functions->in16(entry.device, port);
}

inline void outp(std::uint16_t port, std::uint8_t value) {
  const PortTable& table = *detail::g_port_table;
  if (table.slow_writes) [[unlikely]]
    return detail::outp_slow(port, value);
  const PortEntry& entry = table.entries[port];
  entry.functions->out8(entry.device, port, value);
}

inline void outpw(std::uint16_t port, std::uint16_t value) {
  const PortTable& table = *detail::g_port_table;
  if (table.slow_writes) [[unlikely]]
    return detail::outpw_slow(port, value);
  const PortEntry& entry = table.entries[port];
  entry.functions->out16(entry.device, port, value);
}

}  // namespace platform
