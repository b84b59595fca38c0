#pragma once
// The UltraSound's GF1 chip: ports at a base address, global and voice
// registers, 1 MiB of card memory, 32 voices with address and volume
// generators, pan and the output stage. It renders stereo samples up to the
// present emulated moment before any register access takes effect.
#include <array>
#include <cstdint>
#include <vector>

#include "platform/device.h"
#include "platform/machine.h"

namespace platform {

class Gf1 final : public Device {
 public:
  static constexpr std::uint32_t kMemoryBytes = 1u << 20;
  static constexpr std::uint32_t kClockHz = 617400;  // output rate x voices

  Gf1(Machine& machine, std::uint16_t base_port);

  bool claims(std::uint16_t port) const override;
  std::uint8_t in8(std::uint16_t port) override;
  void out8(std::uint16_t port, std::uint8_t value) override;
  std::uint16_t in16(std::uint16_t port) override;
  void out16(std::uint16_t port, std::uint16_t value) override;
  Counts next_event(Counts now) override;
  void advance(Counts now) override;

  void set_sink(AudioSink sink) { sink_ = std::move(sink); }
  unsigned active_voices() const { return active_voices_; }
  std::uint16_t base_port() const { return base_; }

  // Card memory, for tests.
  const std::uint8_t* memory() const { return memory_.data(); }

 private:
  Machine& machine_;
  std::uint16_t base_;
  unsigned active_voices_ = 14;
  std::vector<std::uint8_t> memory_;
  AudioSink sink_;
};

}  // namespace platform
