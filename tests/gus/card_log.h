#pragma once
// A machine with the card at 0x240, the player state cleared and pointed at
// the card, and the card's share of the port-write log in a readable form.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <vector>

#include "platform/machine.h"
#include "player/player.h"

namespace gus_test {

constexpr std::uint16_t kBase = 0x240;

// One write to a card port: offset from the base port, value, width.
struct CardWrite {
  std::uint16_t offset;
  std::uint16_t value;
  std::uint8_t width;
  bool operator==(const CardWrite&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const CardWrite& w) {
  return os << std::hex << "{0x" << w.offset << (w.width == 16 ? " <=w 0x" : " <= 0x") << w.value << "}" << std::dec;
}

inline CardWrite b(std::uint16_t offset, std::uint16_t value) { return {offset, value, 8}; }
inline CardWrite w(std::uint16_t offset, std::uint16_t value) { return {offset, value, 16}; }
// Register select, then a byte to 0x105 or a word to 0x104.
inline std::vector<CardWrite> reg8(std::uint8_t reg, std::uint8_t value) { return {b(0x103, reg), b(0x105, value)}; }
inline std::vector<CardWrite> reg16(std::uint8_t reg, std::uint16_t value) { return {b(0x103, reg), w(0x104, value)}; }

inline std::vector<CardWrite> card_writes(const platform::Machine& m) {
  std::vector<CardWrite> out;
  for (const platform::PortWrite& p : m.port_writes())
    if (p.port >= kBase && p.port < kBase + 0x110) out.push_back({static_cast<std::uint16_t>(p.port - kBase), p.value, p.width});
  return out;
}

// Concatenates runs of expected writes.
inline std::vector<CardWrite> seq(std::initializer_list<std::vector<CardWrite>> parts) {
  std::vector<CardWrite> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

inline platform::MachineConfig card_machine() {
  platform::MachineConfig c;
  c.card_port = kBase;
  c.echo_console = false;
  return c;
}

class CardTest : public ::testing::Test {
 protected:
  explicit CardTest(platform::MachineConfig config = card_machine()) : machine(config) {
    player::player_reset_state();
    ps.gus_port = kBase;
    machine.log_port_writes(true);
  }
  platform::Machine machine;
  player::PlayerState& ps = player::player_state;
};

}  // namespace gus_test
