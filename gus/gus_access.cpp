// UltraSound access: the GF1's register operations through its ports, the
// card reset, start and stop, the sample upload and the ULTRASND lookup.
#include "gus/gus_access.h"

#include "platform/cpu.h"
#include "platform/dos.h"
#include "platform/gf1_registers.h"
#include "platform/ports.h"
#include "player/player_state.h"

namespace gus {

namespace {

using player::player_state;

using namespace platform::gf1;

constexpr std::uint32_t kSliceBytes = 16;

std::uint16_t port(std::uint16_t offset) {
  return static_cast<std::uint16_t>(player_state.gus_port + offset);
}

}  // namespace

void gus_out(std::uint16_t offset, std::uint8_t value) { platform::outp(port(offset), value); }

void gus_select_voice(std::uint8_t voice) { platform::outp(port(kVoiceSelect), voice); }

void gus_write8(std::uint8_t reg, std::uint8_t value) {
  platform::outp(port(kRegisterSelect), reg);
  platform::outp(port(kDataHigh), value);
}

void gus_write8_twice(std::uint8_t reg, std::uint8_t value) {
  platform::outp(port(kRegisterSelect), reg);
  platform::outp(port(kDataHigh), value);
  gus_settle();
  platform::outp(port(kDataHigh), value);
}

void gus_write16(std::uint8_t reg, std::uint16_t value) {
  platform::outp(port(kRegisterSelect), reg);
  platform::outpw(port(kDataLow), value);
}

std::uint8_t gus_read8(std::uint8_t reg) {
  platform::outp(port(kRegisterSelect), reg);
  return platform::inp(port(kDataHigh));
}

std::uint16_t gus_read16(std::uint8_t reg) {
  platform::outp(port(kRegisterSelect), reg);
  return platform::inpw(port(kDataLow));
}

void gus_settle() {
  const platform::InPort dram(port(kDramData));
  for (int i = 0; i < 7; ++i) static_cast<void>(dram.in8());
}

void gus_write_address(std::uint8_t reg, std::uint32_t address) {
  // Address bits 19..7 go to bits 12..0 of the high register, bits 6..0 to
  // bits 15..9 of the low one; the fraction is 0.
  gus_write16(reg, static_cast<std::uint16_t>((address >> 7) & 0x1FFF));
  gus_write16(static_cast<std::uint8_t>(reg + 1), static_cast<std::uint16_t>((address << 9) & 0xFFFF));
}

void gus_reset(std::uint32_t voices) {
  player_state.active_voices = (voices & 0xFF) < 14 ? 14 : voices;

  gus_write8(kReset, 0);
  gus_settle();
  gus_settle();
  gus_write8(kReset, ResetBits::run);
  gus_settle();
  gus_settle();

  gus_write8(kActiveVoices, static_cast<std::uint8_t>((player_state.active_voices - 1) | 0xC0));

  // Every voice, whatever the count: silent, stopped, its ramp stopped.
  for (std::uint8_t v = 0; v < 32; ++v) {
    gus_select_voice(v);
    gus_write16(kCurrentVolume, 0);
    gus_write8_twice(kVoiceControl, VoiceControl::stopped | VoiceControl::stop);
    gus_write8_twice(kRampControl, RampControl::stopped | RampControl::stop);
    gus_write8(kRampRate, 0x3F);
    gus_settle();
  }

  gus_write8(kReset, ResetBits::run | ResetBits::dac_enable | ResetBits::irq_enable);
  gus_select_voice(0);
  gus_out(kMixControl, MixControl::latches);
}

void gus_start() {
  if (player_state.gus_port == 0) return;
  gus_reset(player_state.header.channel_count);
  gus_select_voice(0);
  gus_out(kMixControl, MixControl::latches | MixControl::line_in_off);
}

void gus_stop() {
  if (player_state.gus_port == 0) return;
  gus_reset(14);
}

void gus_upload(const std::uint8_t* source, std::uint32_t length) {
  if (player_state.gus_port == 0) return;
  std::uint32_t slices = length / kSliceBytes;
  std::uint32_t a = 0;
  // Two accesses for every byte, on the same two ports throughout.
  const platform::OutPort address_low(port(kDataLow));
  const platform::OutPort data(port(kDramData));
  for (std::uint32_t s = 0; s < slices; ++s) {
    // No interrupt may come between setting the card address and its byte.
    std::uint32_t flags = platform::cpu_save_flags();
    platform::cpu_disable_interrupts();
    gus_write8(kDramAddressHigh, static_cast<std::uint8_t>((a >> 16) & 0xFF));
    platform::outp(port(kRegisterSelect), kDramAddressLow);
    for (std::uint32_t i = 0; i < kSliceBytes; ++i) {
      address_low.out16(static_cast<std::uint16_t>(a & 0xFFFF));
      data.out8(*source++);
      ++a;
    }
    platform::cpu_restore_flags(flags);
  }
}

std::uint32_t ultrasnd_port(std::uint16_t psp_selector) {
  const std::uint8_t* psp = platform::dos_selector_memory(psp_selector);
  std::uint16_t env_selector = static_cast<std::uint16_t>(psp[0x2C] | (psp[0x2D] << 8));
  const std::uint8_t* s = platform::dos_selector_memory(env_selector);

  static constexpr char kName[] = "ULTRASND=2";  // characters 0..9
  while (s[0] != 0) {
    bool match = true;
    for (int i = 0; i < 10 && match; ++i) match = s[i] == static_cast<std::uint8_t>(kName[i]);
    // Character 10 may be anything but the string's end, so that characters
    // 11 and 12 are still inside the string.
    if (match && s[10] != 0 && s[11] == '0' && s[12] == ',')
      return 0x200 + (((static_cast<std::uint32_t>(s[10]) - 0x30) * 16) & 0xFF);
    while (*s != 0) ++s;
    ++s;
  }
  return 0;
}

}  // namespace gus
