// The card access layer at port level: register operations, the reset, the
// upload with interrupts held off per slice, start and stop, and the
// ULTRASND lookup.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gus/gus_access.h"
#include "platform/cpu.h"
#include "platform/dos_services.h"
#include "platform/gf1.h"
#include "platform/ports.h"
#include "tests/gus/card_log.h"

using namespace gus_test;

using GusAccess = CardTest;

TEST_F(GusAccess, WriteAddressSplitsThePointAddressOverTheRegisterPair) {
  gus::gus_write_address(0x0A, 0x12345);
  EXPECT_EQ(card_writes(machine), seq({reg16(0x0A, 0x0246), reg16(0x0B, 0x8A00)}));
  gus::gus_select_voice(0);
  EXPECT_EQ(gus::gus_read16(0x8A), 0x0246);
  EXPECT_EQ(gus::gus_read16(0x8B), 0x8A00);
}

TEST_F(GusAccess, RegisterOperationsAndTheirPorts) {
  gus::gus_select_voice(9);
  gus::gus_write8(0x0C, 5);
  gus::gus_write8_twice(0x00, 0x03);
  gus::gus_write16(0x01, 0x1234);
  gus::gus_out(0x000, 0x08);
  EXPECT_EQ(card_writes(machine),
            seq({{b(0x102, 9)}, reg8(0x0C, 5), reg8(0x00, 3), {b(0x105, 3)}, reg16(0x01, 0x1234), {b(0x000, 8)}}));
  EXPECT_EQ(gus::gus_read8(0x8C), 5);
  EXPECT_EQ(gus::gus_read16(0x81), 0x1234);
}

TEST_F(GusAccess, ResetSetsTheVoiceCountAndSilencesAllThirtyTwoVoices) {
  struct Case {
    std::uint32_t requested, voices;
    std::uint8_t register_value;
  };
  for (const Case& c : {Case{4, 14, 0xCD}, Case{14, 14, 0xCD}, Case{32, 32, 0xDF}, Case{0x100 + 20, 0x100 + 20, 0xD3}, Case{0x105, 14, 0xCD}}) {
    machine.clear_port_log();
    gus::gus_reset(c.requested);
    EXPECT_EQ(ps.active_voices, c.voices) << c.requested;
    std::vector<CardWrite> expected = seq({reg8(0x4C, 0x00), reg8(0x4C, 0x01), reg8(0x0E, c.register_value)});
    for (std::uint8_t v = 0; v < 32; ++v)
      expected = seq({expected, {b(0x102, v)}, reg16(0x09, 0), reg8(0x00, 3), {b(0x105, 3)}, reg8(0x0D, 3), {b(0x105, 3)},
                      reg8(0x06, 0x3F)});
    expected = seq({expected, reg8(0x4C, 0x07), {b(0x102, 0), b(0x000, 0x08)}});
    EXPECT_EQ(card_writes(machine), expected) << c.requested;
  }
  // The card: every voice stopped, its ramp stopped, silent, at ramp rate 0x3F.
  gus::gus_reset(32);
  EXPECT_EQ(machine.gf1()->active_voices(), 32u);
  for (std::uint8_t v = 0; v < 32; ++v) {
    gus::gus_select_voice(v);
    EXPECT_EQ(gus::gus_read8(0x80) & 0x03, 0x03);
    EXPECT_EQ(gus::gus_read8(0x8D) & 0x03, 0x03);
    EXPECT_EQ(gus::gus_read16(0x89), 0);
    EXPECT_EQ(gus::gus_read8(0x86), 0x3F);
  }
}

TEST_F(GusAccess, StartResetsForTheChannelCountAndTurnsTheLineInputOff) {
  ps.header.channel_count = 20;
  gus::gus_start();
  EXPECT_EQ(ps.active_voices, 20u);
  EXPECT_EQ(machine.gf1()->active_voices(), 20u);
  std::vector<CardWrite> log = card_writes(machine);
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(std::vector<CardWrite>(log.end() - 2, log.end()), (std::vector<CardWrite>{b(0x102, 0), b(0x000, 0x09)}));
  gus::gus_stop();
  EXPECT_EQ(ps.active_voices, 14u);
  EXPECT_EQ(machine.gf1()->active_voices(), 14u);
}

TEST_F(GusAccess, UploadCopiesWholeSlicesFromCardAddressZero) {
  std::vector<std::uint8_t> data(40);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(0xA0 + i);
  gus::gus_upload(data.data(), 40);
  const std::uint8_t* mem = machine.gf1()->memory();
  for (std::size_t i = 0; i < 32; ++i) EXPECT_EQ(mem[i], data[i]) << i;
  for (std::size_t i = 32; i < 40; ++i) EXPECT_EQ(mem[i], 0) << i;
  // Per slice: the high address once, register 0x43 selected, then address and byte for each.
  std::vector<CardWrite> expected;
  for (std::uint32_t s = 0; s < 2; ++s) {
    expected = seq({expected, reg8(0x44, 0), {b(0x103, 0x43)}});
    for (std::uint32_t i = 0; i < 16; ++i) expected = seq({expected, {w(0x104, s * 16 + i), b(0x107, data[s * 16 + i])}});
  }
  EXPECT_EQ(card_writes(machine), expected);
  EXPECT_TRUE(machine.interrupt_flag());

  machine.clear_port_log();
  gus::gus_upload(data.data(), 15);
  EXPECT_TRUE(card_writes(machine).empty());
}

TEST_F(GusAccess, UploadSetsTheHighAddressPerSliceAcrossSixtyFourKilobytes) {
  std::vector<std::uint8_t> data(0x10020);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7 + (i >> 16));
  gus::gus_upload(data.data(), static_cast<std::uint32_t>(data.size()));
  EXPECT_EQ(std::memcmp(machine.gf1()->memory(), data.data(), data.size()), 0);
}

namespace {
std::vector<std::size_t> g_writes_at_interrupt;
void recording_timer_handler() {
  g_writes_at_interrupt.push_back(card_writes(platform::machine()).size());
  platform::outp(0x20, 0x20);
}
}  // namespace

class GusUploadTimed : public CardTest {
 protected:
  static platform::MachineConfig costly_ports() {
    platform::MachineConfig c = card_machine();
    c.port_cost = 1;  // time moves with every access, so the timer falls inside slices
    return c;
  }
  GusUploadTimed() : CardTest(costly_ports()) {}
};

TEST_F(GusUploadTimed, InterruptsAreHeldOffForEachSixteenByteSlice) {
  g_writes_at_interrupt.clear();
  machine.set_vector(8, machine.code_pointer(recording_timer_handler));
  platform::outp(0x43, 0x34);  // PIT channel 0, mode 2, count 20
  platform::outp(0x40, 20);
  platform::outp(0x40, 0);
  std::vector<std::uint8_t> data(16 * 8, 0x55);
  gus::gus_upload(data.data(), static_cast<std::uint32_t>(data.size()));
  ASSERT_GE(g_writes_at_interrupt.size(), 7u);
  constexpr std::size_t kWritesPerSlice = 2 + 1 + 16 * 2;
  for (std::size_t n : g_writes_at_interrupt) EXPECT_EQ(n % kWritesPerSlice, 0u) << n;
}

TEST_F(GusAccess, NoPortIsTouchedWithoutACard) {
  ps.gus_port = 0;
  ps.header.channel_count = 8;
  std::vector<std::uint8_t> data(64, 1);
  gus::gus_start();
  gus::gus_stop();
  gus::gus_upload(data.data(), 64);
  EXPECT_TRUE(machine.port_writes().empty());
}

namespace {

std::uint32_t lookup(std::optional<std::string> ultrasnd, std::vector<std::string> extra = {}) {
  platform::MachineConfig c = card_machine();
  c.ultrasnd = std::move(ultrasnd);
  c.extra_environment = std::move(extra);
  platform::Machine m(c);
  return gus::ultrasnd_port(platform::DosServices::kPspSelector);
}

}  // namespace

TEST(UltrasndPort, ReadsTheBasePortFromTheEnvironment) {
  EXPECT_EQ(lookup(std::nullopt), 0x240u);  // the machine's own entry for its card
  EXPECT_EQ(lookup("250,1,1,11,5"), 0x250u);
  EXPECT_EQ(lookup("220,1,1,7,7"), 0x220u);
  EXPECT_EQ(lookup("2A0,1,1,11,5"), 0x210u);  // (0x41 - 0x30) x 16, low byte
  EXPECT_EQ(lookup("240"), 0u);               // no comma after the port
  EXPECT_EQ(lookup("340,1,1,11,5"), 0u);
  EXPECT_EQ(lookup(""), 0u);  // no entry at all
  EXPECT_EQ(lookup("", {"ultrasnd=240,1,1,11,5"}), 0u);  // upper case only
  // Later strings are reached past ones that do not match.
  EXPECT_EQ(lookup("", {"ULTRASNDX=1", "ULTRASND=24", "ultrasnd=230,1", "ULTRASND=260,1,1,11,5"}), 0x260u);
  // The first match counts.
  EXPECT_EQ(lookup("230,1,1,11,5", {"ULTRASND=260,1,1,11,5"}), 0x230u);
  // A value that ends after its first digit is no match, whatever follows it.
  EXPECT_EQ(lookup("", {"ULTRASND=2", "0,=1"}), 0u);
}

TEST(UltrasndPort, FollowsTheEnvironmentSelectorInThePrefix) {
  platform::MachineConfig c = card_machine();
  platform::Machine m(c);
  // A block of its own at linear address 0, reached through the flat data selector.
  const char block[] = "A=1\0ULTRASND=270,1,1,11,5\0";
  std::memcpy(m.linear(0), block, sizeof block);
  std::uint8_t* psp = m.linear(platform::DosServices::kPspAddress);
  psp[0x2C] = static_cast<std::uint8_t>(platform::DosServices::kDataSelector);
  psp[0x2D] = 0;
  EXPECT_EQ(gus::ultrasnd_port(platform::DosServices::kPspSelector), 0x270u);
}
