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
  static constexpr unsigned kVoices = 32;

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
  // Chooses the vector mixing loops (where the host has them) or the plain
  // ones; both give the same output to the bit. Returns the previous choice.
  // For tests and benchmarks.
  static bool use_vector_mixing(bool on);
  // Output samples produced since power on, for tests and benchmarks.
  std::uint64_t samples_rendered() const { return total_samples_; }

  // Ports, relative to the base port.
  static constexpr std::uint16_t kMixControl = 0x000;
  static constexpr std::uint16_t kVoiceSelect = 0x102;
  static constexpr std::uint16_t kRegisterSelect = 0x103;
  static constexpr std::uint16_t kDataLow = 0x104;
  static constexpr std::uint16_t kDataHigh = 0x105;
  static constexpr std::uint16_t kDramData = 0x107;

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

 private:
  // One voice. Positions, start and end are 20.9 fixed-point addresses
  // (29 bits: 20 of address, 9 of fraction); the volume is the 12 bits the
  // volume generator uses.
  struct Voice {
    std::uint8_t control = VoiceControl::stopped | VoiceControl::stop;
    std::uint16_t frequency = 0;
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    std::uint32_t position = 0;
    std::uint8_t ramp_rate = 0;
    std::uint8_t ramp_start = 0;
    std::uint8_t ramp_end = 0;
    std::uint8_t ramp_control = RampControl::stopped | RampControl::stop;
    std::uint16_t volume = 0;        // 12 bits: exponent 11..8, mantissa 7..0
    std::uint16_t ramp_counter = 0;  // output samples since the last volume update
    std::uint8_t pan = 7;
    // Each side's gain as a 15-bit mantissa and a shift: point x gain >> shift
    // goes into the mix.
    std::int16_t gain_left = 0;
    std::int16_t gain_right = 0;
    std::uint8_t shift_left = 0;
    std::uint8_t shift_right = 0;
  };

  static constexpr std::uint32_t kPositionMask = (1u << 29) - 1;
  static constexpr std::uint32_t kBlockFrames = 1024;

  bool running() const { return (reset_ & ResetBits::run) != 0; }
  bool audible() const {
    return running() && (reset_ & ResetBits::dac_enable) && !(mix_ & MixControl::line_out_off);
  }

  // Time of output sample k of the current rate, and the samples due before `now`.
  Counts sample_time(std::uint64_t k) const;
  std::uint64_t samples_before(Counts now) const;
  void render_to(Counts now);
  void render(std::uint64_t frames);
  void render_block(std::uint32_t frames);
  void render_voice(Voice& v, std::uint32_t frames, bool audible);
  static void boundary(Voice& v, std::int64_t position);
  static void ramp_update(Voice& v);
  static void update_gain(Voice& v);
  static std::uint64_t steps_to_boundary(const Voice& v);
  static std::uint64_t samples_to_event(const Voice& v);
  void set_active_voices(unsigned voices);
  // Output sample 0 of the current rate falls now (render_to(now) has run).
  void restart_sample_clock();
  void start_ramp(Voice& v);

  std::uint16_t read_register(std::uint8_t reg);
  void write_register(std::uint8_t reg, std::uint16_t value, std::uint16_t mask);
  static bool is_16bit(std::uint8_t reg);
  void write_memory(std::uint32_t address, std::uint8_t value);

  Machine& machine_;
  std::uint16_t base_;
  unsigned active_voices_ = 14;
  std::vector<std::uint8_t> memory_;  // card memory, its first bytes mirrored past the end
  AudioSink sink_;

  std::uint8_t mix_ = MixControl::line_in_off | MixControl::line_out_off;
  std::uint8_t reset_ = 0;
  std::uint8_t voice_select_ = 0;
  std::uint8_t register_select_ = 0;
  std::uint32_t dram_address_ = 0;
  std::array<Voice, kVoices> voices_{};

  // The output sample clock: sample k of the current rate falls at
  // epoch_ + k x voices x kPitHz / kClockHz, counted from power on, from the
  // chip's leaving reset and from each change of the voice count.
  Counts epoch_ = 0;
  std::uint64_t epoch_samples_ = 0;  // samples rendered since epoch_
  Counts next_sample_time_ = 0;      // time of the next sample to render
  std::uint64_t total_samples_ = 0;

  std::vector<std::int32_t> mix_left_;      // accumulators of one block
  std::vector<std::int32_t> mix_right_;
  std::vector<std::int16_t> points_;        // one voice's interpolated points
  std::vector<std::int16_t> out_buffer_;  // interleaved left/right output
};

}  // namespace platform
