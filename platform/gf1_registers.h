#pragma once
// The GF1 as a program sees it: its ports (relative to the card's base port),
// its register numbers and their bits, and the chip's fixed numbers. The
// chip model and the program's card access both use these names.
#include <cstdint>

namespace platform::gf1 {

inline constexpr std::uint32_t kMemoryBytes = 1u << 20;
// The output stage makes one sample per active voice per clock period: the
// output rate is kClockHz / voices (44100 Hz with 14 voices).
inline constexpr std::uint32_t kClockHz = 617400;
inline constexpr unsigned kVoices = 32;
inline constexpr unsigned kFewestVoices = 14;

// Ports, relative to the base port.
inline constexpr std::uint16_t kMixControl = 0x000;
inline constexpr std::uint16_t kVoiceSelect = 0x102;
inline constexpr std::uint16_t kRegisterSelect = 0x103;
inline constexpr std::uint16_t kDataLow = 0x104;   // 16-bit data (or its low byte)
inline constexpr std::uint16_t kDataHigh = 0x105;  // 8-bit data (a 16-bit register's high byte)
inline constexpr std::uint16_t kDramData = 0x107;

// Register numbers (a voice register is read by selecting its number + 0x80).
enum Register : std::uint8_t {
  kVoiceControl = 0x00,
  kFrequencyControl = 0x01,
  kStartHigh = 0x02,
  kStartLow = 0x03,
  kEndHigh = 0x04,
  kEndLow = 0x05,
  kRampRate = 0x06,
  kRampStart = 0x07,
  kRampEnd = 0x08,
  kCurrentVolume = 0x09,
  kPositionHigh = 0x0A,
  kPositionLow = 0x0B,
  kPanPosition = 0x0C,
  kRampControl = 0x0D,
  kActiveVoices = 0x0E,
  kDramAddressLow = 0x43,
  kDramAddressHigh = 0x44,
  kReset = 0x4C,
  kReadOffset = 0x80,
};

// Voice control register (0x00) bits.
struct VoiceControl {
  static constexpr std::uint8_t stopped = 0x01;  // read: the generator has stopped; write: stop
  static constexpr std::uint8_t stop = 0x02;
  static constexpr std::uint8_t data16 = 0x04;
  static constexpr std::uint8_t loop = 0x08;
  static constexpr std::uint8_t bidirectional = 0x10;
  static constexpr std::uint8_t irq_enable = 0x20;
  static constexpr std::uint8_t decreasing = 0x40;  // moving towards lower addresses
  static constexpr std::uint8_t irq_pending = 0x80;
};
// Volume ramp control register (0x0D) bits.
struct RampControl {
  static constexpr std::uint8_t stopped = 0x01;
  static constexpr std::uint8_t stop = 0x02;
  static constexpr std::uint8_t loop = 0x04;
  static constexpr std::uint8_t bidirectional = 0x08;
  static constexpr std::uint8_t irq_enable = 0x20;
  static constexpr std::uint8_t decreasing = 0x40;
  static constexpr std::uint8_t irq_pending = 0x80;
};
// Reset register (0x4C) bits.
struct ResetBits {
  static constexpr std::uint8_t run = 0x01;
  static constexpr std::uint8_t dac_enable = 0x02;
  static constexpr std::uint8_t irq_enable = 0x04;
};
// Mix control register bits.
struct MixControl {
  static constexpr std::uint8_t line_in_off = 0x01;
  static constexpr std::uint8_t line_out_off = 0x02;
  static constexpr std::uint8_t latches = 0x08;
};

}  // namespace platform::gf1
