// The GF1's ports and registers: port decoding, the register file through
// the data ports, and card memory through the DRAM port.
#include "platform/gf1.h"

#include <array>

#include "platform/gf1_mixer.h"
#include "platform/machine.h"

namespace platform {

using namespace gf1;

namespace {

// Which register numbers (for writing, and with kReadOffset for reading) are
// 16-bit registers; the others are 8-bit. A table, as every data port access asks.
constexpr std::array<bool, 256> kWideRegisters = [] {
  std::array<bool, 256> wide{};
  for (std::uint8_t r : {kFrequencyControl, kStartHigh, kStartLow, kEndHigh, kEndLow, kCurrentVolume, kPositionHigh,
                         kPositionLow}) {
    wide[r] = true;
    wide[kReadOffset + r] = true;
  }
  // This register has no twin at kReadOffset: read_register answers it under the same number that
  // write_register takes.
  wide[kDramAddressLow] = true;
  return wide;
}();

bool is_16bit(std::uint8_t reg) { return kWideRegisters[reg]; }
}  // namespace

Gf1::Gf1(Machine& machine, std::uint16_t base_port)
    : machine_(machine),
      base_(base_port),
      memory_(kMemoryBytes + kMirrorBytes + gf1_mixer::kReadSlack),
      mix_left_(kBlockFrames + gf1_mixer::kMixSlack, 0),
      mix_right_(kBlockFrames + gf1_mixer::kMixSlack, 0),
      points_(kBlockFrames, 0),
      out_buffer_(2 * kBlockFrames, 0) {
  epoch_ = machine_.now();
  next_sample_time_ = epoch_;
}

std::vector<std::uint16_t> Gf1::ports() const {
  std::vector<std::uint16_t> ports;
  // These are the same six offsets that in8, out8 and port_entry tell apart. An offset added to
  // those has to be added here too, or the bus will not route it to the card.
  for (std::uint16_t offset : {kMixControl, kVoiceSelect, kRegisterSelect, kDataLow, kDataHigh, kDramData})
    ports.push_back(static_cast<std::uint16_t>(base_ + offset));
  return ports;
}

// --- Ports ----------------------------------------------------------------

// The card's own byte accesses (a 16-bit access of a byte port is two of
// them) go through each port's functions too, so that the card tells its
// ports apart in one place, port_entry.
std::uint8_t Gf1::in8(std::uint16_t port) {
  const PortEntry entry = port_entry(port);
  return entry.functions->in8(this, port);
}

void Gf1::out8(std::uint16_t port, std::uint8_t value) {
  const PortEntry entry = port_entry(port);
  entry.functions->out8(this, port, value);
}

// Samples due up to now have to be mixed with the old register values, so rendering comes first.
// In the other order a change would be heard in samples that precede it. The mask marks which bits
// of value the access supplies.
void Gf1::render_and_write_register(std::uint16_t value, std::uint16_t mask) {
  render_due(machine_.now());
  write_register(register_select_, value, mask);
}

// The same order holds for card memory: samples already due are mixed from the old byte before it
// is replaced.
void Gf1::render_and_write_memory(std::uint8_t value) {
  render_due(machine_.now());
  write_memory(dram_address_, value);
}

PortEntry Gf1::port_entry(std::uint16_t port) {
  // 16-bit accesses of the byte ports as the device's own (two byte accesses).
  static constexpr auto gf1 = [](void* device) -> Gf1& { return *static_cast<Gf1*>(device); };
  static constexpr auto in16 = [](void* d, std::uint16_t p) { return gf1(d).in16(p); };
  static constexpr auto out16 = [](void* d, std::uint16_t p, std::uint16_t v) { gf1(d).out16(p, v); };
  static constexpr PortFunctions kDataHighPort = {
      [](void* d, std::uint16_t) { return gf1(d).read_data_high(); }, in16,
      [](void* d, std::uint16_t, std::uint8_t v) { gf1(d).write_data_high(v); }, out16};
  static constexpr PortFunctions kDataLowPort = {
      [](void* d, std::uint16_t) { return gf1(d).read_data_low(); },
      [](void* d, std::uint16_t) { return gf1(d).read_data16(); },
      [](void* d, std::uint16_t, std::uint8_t v) { gf1(d).write_data_low(v); },
      [](void* d, std::uint16_t, std::uint16_t v) { gf1(d).write_data16(v); }};
  static constexpr PortFunctions kRegisterSelectPort = {
      [](void* d, std::uint16_t) { return gf1(d).register_select_; }, in16,
      [](void* d, std::uint16_t, std::uint8_t v) { gf1(d).register_select_ = v; }, out16};
  static constexpr PortFunctions kVoiceSelectPort = {
      [](void* d, std::uint16_t) { return gf1(d).voice_select_; }, in16,
      [](void* d, std::uint16_t, std::uint8_t v) { gf1(d).voice_select_ = static_cast<std::uint8_t>(v & 0x1F); },
      out16};
  static constexpr PortFunctions kDramDataPort = {
      [](void* d, std::uint16_t) { return gf1(d).memory_[gf1(d).dram_address_]; }, in16,
      [](void* d, std::uint16_t, std::uint8_t v) { gf1(d).write_dram(v); }, out16};
  static constexpr PortFunctions kMixControlPort = {
      [](void*, std::uint16_t) { return std::uint8_t{0xFF}; }, in16,
      [](void* d, std::uint16_t, std::uint8_t v) { gf1(d).write_mix_control(v); }, out16};
  // A port beside the card's (the high byte of a 16-bit access of its last
  // byte ports): reads all ones, writes go nowhere.
  static constexpr PortFunctions kNoPort = {
      [](void*, std::uint16_t) { return std::uint8_t{0xFF}; }, in16, [](void*, std::uint16_t, std::uint8_t) {},
      out16};
  switch (static_cast<std::uint16_t>(port - base_)) {
    case kDataHigh:
      return {this, &kDataHighPort};
    case kDataLow:
      return {this, &kDataLowPort};
    case kRegisterSelect:
      return {this, &kRegisterSelectPort};
    case kVoiceSelect:
      return {this, &kVoiceSelectPort};
    case kDramData:
      return {this, &kDramDataPort};
    case kMixControl:
      return {this, &kMixControlPort};
    default:
      return {this, &kNoPort};
  }
}


// --- Registers --------------------------------------------------------------

// The register as the data ports see it: a 16-bit register in full, an 8-bit
// register in the high byte (port 0x105).
std::uint16_t Gf1::read_register(std::uint8_t reg) {
  // Voice registers refer to the voice selected at the time of the access, so the program has to
  // select the voice before it uses the data ports.
  const Voice& v = voices_[voice_select_];
  std::uint16_t value = 0;
  switch (reg) {
    case kReadOffset + kVoiceControl:
      // The pending bit is masked out, so this register never reports an interrupt as waiting.
      value = static_cast<std::uint8_t>(v.control & ~VoiceControl::irq_pending);
      break;
    case kReadOffset + kFrequencyControl:
      value = v.frequency;
      break;
    case kReadOffset + kStartHigh:
      // Addresses are split into 13 high and 16 low bits: 0x00123456 reads as 0x0012 here and
      // 0x3456 from the low register.
      value = static_cast<std::uint16_t>((v.start >> 16) & 0x1FFF);
      break;
    case kReadOffset + kStartLow:
      value = static_cast<std::uint16_t>(v.start);
      break;
    case kReadOffset + kEndHigh:
      value = static_cast<std::uint16_t>((v.end >> 16) & 0x1FFF);
      break;
    case kReadOffset + kEndLow:
      value = static_cast<std::uint16_t>(v.end);
      break;
    case kReadOffset + kRampRate:
      value = v.ramp_rate;
      break;
    case kReadOffset + kRampStart:
      value = v.ramp_start;
      break;
    case kReadOffset + kRampEnd:
      value = v.ramp_end;
      break;
    case kReadOffset + kCurrentVolume:
      // The volume is kept without the register's four low bits and shifted back for reading:
      // 0xABC reads as 0xABC0.
      value = static_cast<std::uint16_t>(v.volume << 4);
      break;
    case kReadOffset + kPositionHigh:
      value = static_cast<std::uint16_t>((v.position >> 16) & 0x1FFF);
      break;
    case kReadOffset + kPositionLow:
      value = static_cast<std::uint16_t>(v.position);
      break;
    case kReadOffset + kPanPosition:
      value = v.pan;
      break;
    case kReadOffset + kRampControl:
      value = static_cast<std::uint8_t>(v.ramp_control & ~RampControl::irq_pending);
      break;
    case kReadOffset + kActiveVoices:
      // The register holds the count less one with the top two bits set: 14 voices read as 0xCD.
      value = static_cast<std::uint8_t>((active_voices_ - 1) | 0xC0);
      break;
    case kDramAddressLow:
      value = static_cast<std::uint16_t>(dram_address_);
      break;
    case kDramAddressHigh:
      value = static_cast<std::uint8_t>(dram_address_ >> 16);
      break;
    case kReset:
      value = reset_;
      break;
    default:
      value = 0;
      break;
  }
  // An 8-bit value moves up to the high byte, so a pan of 7 is returned as 0x0700.
  return is_16bit(reg) ? value : static_cast<std::uint16_t>(value << 8);
}

// Only the bits set in mask come from this access. A write of the low byte alone leaves an 8-bit
// register untouched and changes half of a 16-bit one.
void Gf1::write_register(std::uint8_t reg, std::uint16_t value, std::uint16_t mask) {
  Voice& v = voices_[voice_select_];
  if (!is_16bit(reg)) {
    if (!(mask & 0xFF00)) return;  // an 8-bit register takes its byte from port 0x105
    std::uint8_t b = static_cast<std::uint8_t>(value >> 8);
    switch (reg) {
      case kVoiceControl:
        v.control = static_cast<std::uint8_t>(b & ~VoiceControl::irq_pending);
        // While the card is held in reset a voice cannot be started: the stop bits are forced back
        // on whatever was written.
        if (!running()) v.control |= VoiceControl::stopped | VoiceControl::stop;
        break;
      case kRampRate:
        v.ramp_rate = b;
        break;
      case kRampStart:
        v.ramp_start = b;
        break;
      case kRampEnd:
        v.ramp_end = b;
        break;
      case kPanPosition: {
        // The gains follow from the volume and the pan: a pan as it was leaves them.
        const auto pan = static_cast<std::uint8_t>(b & 0x0F);
        if (pan != v.pan) {
          v.pan = pan;
          v.update_gain();
        }
        break;
      }
      case kRampControl:
        v.ramp_control = static_cast<std::uint8_t>(b & ~RampControl::irq_pending);
        // A ramp starts only when the card is running and both stop bits are clear in the byte
        // written. The control byte is stored first, so start_ramp finds the new flags in place.
        if (!running())
          v.ramp_control |= RampControl::stopped | RampControl::stop;
        else if (!(b & (RampControl::stopped | RampControl::stop)))
          v.start_ramp();
        break;
      case kActiveVoices:
        // The low five bits hold the count less one: 0xCD, as read back for 14 voices, sets 14
        // again.
        set_active_voices((b & 0x1Fu) + 1);
        break;
      case kDramAddressHigh:
        // Four bits go above the low 16: writing 0x03 with the address at 0x01234 gives 0x31234.
        dram_address_ = (dram_address_ & 0xFFFFu) | (static_cast<std::uint32_t>(b & 0x0F) << 16);
        break;
      case kReset: {
        // The old state has to be taken before reset_ changes. Only a step from held to running
        // restarts the sample clock; writing the register again while running leaves the clock
        // alone.
        const bool was_running = running();
        reset_ = b;
        if (!running()) {
          // Held in reset: every voice and every ramp stops.
          for (Voice& each : voices_) {
            each.control |= VoiceControl::stopped | VoiceControl::stop;
            each.ramp_control |= RampControl::stopped | RampControl::stop;
          }
        } else if (!was_running) {
          // Out of reset: the output samples count from this moment.
          restart_sample_clock();
        }
        break;
      }
      default:
        break;
    }
    return;
  }

  // Replaces just the bits the access supplies: old 0x1234 with value 0x5600 and mask 0xFF00 gives
  // 0x5634.
  auto merge = [&](std::uint16_t old) { return static_cast<std::uint16_t>((old & ~mask) | (value & mask)); };
  auto set_high = [&](std::uint32_t& address) {
    std::uint16_t high = merge(static_cast<std::uint16_t>((address >> 16) & 0x1FFF));
    // The top three bits of the written word are dropped, so 0xE012 stores 0x0012 and the address
    // stays within 29 bits.
    address = (address & 0xFFFFu) | (static_cast<std::uint32_t>(high & 0x1FFF) << 16);
  };
  auto set_low = [&](std::uint32_t& address) {
    address = (address & 0xFFFF0000u) | merge(static_cast<std::uint16_t>(address));
  };
  switch (reg) {
    case kFrequencyControl:
      v.frequency = merge(v.frequency);
      break;
    case kStartHigh:
      set_high(v.start);
      break;
    case kStartLow:
      set_low(v.start);
      break;
    case kEndHigh:
      set_high(v.end);
      break;
    case kEndLow:
      set_low(v.end);
      break;
    case kCurrentVolume: {
      // The merge works on the register's shifted form, and the four low bits are then dropped. A
      // write of 0xABCF over a volume of 0xABC changes nothing, so the gains are not worked out
      // again.
      const auto volume = static_cast<std::uint16_t>(merge(static_cast<std::uint16_t>(v.volume << 4)) >> 4);
      if (volume != v.volume) {
        v.volume = volume;
        v.update_gain();
      }
      break;
    }
    case kPositionHigh:
      // The two halves of the position are written separately, so between the writes it joins one
      // new half to one old half.
      set_high(v.position);
      break;
    case kPositionLow:
      set_low(v.position);
      break;
    case kDramAddressLow:
      // Bits 16 to 19 are kept, so the low and high address registers can be written in either
      // order.
      dram_address_ = (dram_address_ & 0xF0000u) | merge(static_cast<std::uint16_t>(dram_address_));
      break;
    default:
      break;
  }
}

void Gf1::set_active_voices(unsigned voices) {
  // The count is raised to 14 before it is compared, so asking for 5 voices while 14 are active
  // returns early and does not disturb the sample clock.
  if (voices < 14) voices = 14;
  if (voices == active_voices_) return;
  // Everything before now went out at the old rate; the new rate counts from now.
  active_voices_ = voices;
  restart_sample_clock();
}

}  // namespace platform
