#pragma once
// The UltraSound's GF1 chip: ports at a base address, global and voice
// registers, 1 MiB of card memory, 32 voices with address and volume
// generators, pan and the output stage. It renders stereo samples up to the
// present emulated moment before any register access takes effect.
// gf1.cpp holds the ports and registers, gf1_voice.cpp the voice's
// generators, gf1_mixer.cpp the mixers, gf1_output.cpp the sample clock and
// the rendering.
#include <array>
#include <cstdint>
#include <vector>

#include "platform/device.h"
#include "platform/gf1_loop_layout.h"
#include "platform/gf1_registers.h"
#include "platform/gf1_voice.h"
#include "platform/machine.h"
#include "platform/zeroed_memory.h"

namespace platform {

class Gf1 final : public Device {
 public:
  static constexpr std::uint32_t kMemoryBytes = gf1::kMemoryBytes;
  static constexpr std::uint32_t kClockHz = gf1::kClockHz;
  static constexpr unsigned kVoices = gf1::kVoices;

  Gf1(Machine& machine, std::uint16_t base_port);

  std::vector<std::uint16_t> ports() const override;
  // Through port_entry's functions (16-bit accesses of the byte ports are
  // two of these, low byte first; the data port's are its own).
  std::uint8_t in8(std::uint16_t port) override;
  void out8(std::uint16_t port, std::uint8_t value) override;
  // Each port's own functions, so that no access needs to tell the card's
  // ports apart: the one place the card decodes its ports.
  PortEntry port_entry(std::uint16_t port) override;
  Counts next_event(Counts now) override;
  void advance(Counts now) override;

  void set_sink(AudioSink sink) { sink_ = std::move(sink); }
  unsigned active_voices() const { return active_voices_; }
  std::uint16_t base_port() const { return base_; }

  // Card memory, for tests.
  const std::uint8_t* memory() const { return memory_.data(); }
  // Whether a run through many passes of a short loop is mixed as one run
  // from the loop's points laid out straight (on), or pass by pass (off);
  // both give the same output. For tests and benchmarks.
  void set_loop_layouts(bool on) { use_loop_layouts_ = on; }
  // Output samples produced since power on, for tests and benchmarks.
  std::uint64_t samples_rendered() const { return total_samples_; }

 private:
  static constexpr std::uint32_t kPositionMask = (1u << 29) - 1;
  static constexpr std::uint32_t kBlockFrames = 1024;
  static constexpr std::uint32_t kMirrorBytes = 16;  // card memory bytes repeated past the end

  using Voice = Gf1Voice;

  bool running() const { return (reset_ & gf1::ResetBits::run) != 0; }
  bool audible() const {
    return running() && (reset_ & gf1::ResetBits::dac_enable) && !(mix_ & gf1::MixControl::line_out_off);
  }

  // Time of output sample k of the current rate, and the samples due before `now`.
  Counts sample_time(std::uint64_t k) const;
  std::uint64_t samples_before(Counts now) const;
  // Renders the samples due before `now`; nothing when there are none (the
  // common case of a register access at the moment of the last one).
  void render_to(Counts now) {
    if (now > next_sample_time_) render_due(now);
  }
  void render_due(Counts now);
  void render(std::uint64_t frames);
  void render_block(std::uint32_t frames);
  void render_voice(Voice& v, std::uint32_t frames, bool audible);
  std::uint32_t render_fast_ramp(Voice& v, std::uint32_t frames, std::uint64_t steps, bool audible,
                                 std::uint32_t offset);
  // A run of `run` samples of a voice in a loop (in_straight_loop holds)
  // mixed in one piece from the loop laid out straight, the voice moved on
  // to its end. False, with nothing done, where the loop does not lay out
  // or the run's points do not fit the layout's buffer.
  bool mix_through_loop(Voice& v, std::uint32_t run, bool audible, std::uint32_t offset);
  void set_active_voices(unsigned voices);
  // Output sample 0 of the current rate falls now (render_to(now) has run).
  void restart_sample_clock();

  // The data ports' accesses (0x104 as the low byte or 16 bits, 0x105 as
  // the high byte or an 8-bit register), the DRAM port's write and the mix
  // control's. Where the output is due first, the rendering and the rest of
  // the access are out of line, so that the common access (at the moment of
  // the last one) saves no registers.
  bool output_due() const { return machine_.now() > next_sample_time_; }
  std::uint8_t read_data_low() {
    if (output_due()) render_due(machine_.now());
    return static_cast<std::uint8_t>(read_register(register_select_));
  }
  std::uint8_t read_data_high() {
    if (output_due()) render_due(machine_.now());
    return static_cast<std::uint8_t>(read_register(register_select_) >> 8);
  }
  std::uint16_t read_data16() {
    if (output_due()) render_due(machine_.now());
    return read_register(register_select_);
  }
  void write_data(std::uint16_t value, std::uint16_t mask) {
    if (output_due()) [[unlikely]]
      return render_and_write_register(value, mask);
    write_register(register_select_, value, mask);
  }
  void write_data_low(std::uint8_t value) { write_data(value, 0x00FF); }
  void write_data_high(std::uint8_t value) { write_data(static_cast<std::uint16_t>(value << 8), 0xFF00); }
  void write_data16(std::uint16_t value) {
    if (register_select_ == gf1::kDramAddressLow) {
      // The card address of a sample upload, once for every byte: the output
      // does not depend on it, so nothing needs rendering first.
      dram_address_ = (dram_address_ & 0xF0000u) | value;
      return;
    }
    write_data(value, 0xFFFF);
  }
  void write_dram(std::uint8_t value) {
    if (output_due()) [[unlikely]]
      return render_and_write_memory(value);
    write_memory(dram_address_, value);
  }
  void write_mix_control(std::uint8_t value) {
    render_to(machine_.now());
    mix_ = value;
  }
  void render_and_write_register(std::uint16_t value, std::uint16_t mask);
  void render_and_write_memory(std::uint8_t value);

  std::uint16_t read_register(std::uint8_t reg);
  void write_register(std::uint8_t reg, std::uint16_t value, std::uint16_t mask);
  // Card memory through the DRAM port: its first bytes mirrored past its end.
  void write_memory(std::uint32_t address, std::uint8_t value) {
    address &= kMemoryBytes - 1;
    memory_[address] = value;
    ++memory_writes_;
    if (address < kMirrorBytes) memory_[kMemoryBytes + address] = value;
  }

  Machine& machine_;
  std::uint16_t base_;
  unsigned active_voices_ = 14;
  ZeroedMemory memory_;  // card memory, its first bytes mirrored past the end, then the mixer's slack
  AudioSink sink_;

  std::uint8_t mix_ = gf1::MixControl::line_in_off | gf1::MixControl::line_out_off;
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

  std::vector<std::int32_t> mix_left_;      // accumulators of one block, zero between blocks
  std::vector<std::int32_t> mix_right_;
  std::vector<std::int16_t> points_;        // one voice's interpolated points
  gf1_loop_layout::Layouts loop_layouts_;   // loops' points laid out straight
  bool use_loop_layouts_ = true;
  std::uint64_t memory_writes_ = 0;  // writes to card memory since power on
  std::vector<std::int16_t> out_buffer_;  // interleaved left/right output
};

}  // namespace platform
