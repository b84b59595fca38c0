#include "platform/gf1.h"

#include <algorithm>
#include <limits>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace platform {

namespace {

constexpr std::uint64_t kForever = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint32_t kMirrorBytes = 16;  // card memory bytes repeated past the end

// The mix carries 10 bits below the 16-bit output scale: a point times a
// gain (1.0 = 1 << 24) is shifted down by 14.
constexpr unsigned kMixShift = 14;
constexpr unsigned kGainBits = 15;  // mantissa bits of a side's gain
// Mix to output: the 10 fraction bits, then the fixed output gain of 1/2,
// which keeps several voices at full volume clear of clipping.
constexpr unsigned kOutputShift = 10 + 1;

// How often a volume ramp moves, by ramp rate bits 7..6 (output samples).
constexpr std::uint32_t kRampPeriods[4] = {1, 8, 64, 512};

// Constant-power pan: left cos(theta), right sin(theta), theta = position / 15
// x 90 degrees, as 15-bit fractions (32768 = 1).
constexpr std::int64_t kPanLeft[16] = {32768, 32588, 32052, 31164, 29935, 28378, 26510, 24351,
                                       21926, 19261, 16384, 13328, 10126, 6813,  3425,  0};
constexpr std::int64_t kPanRight[16] = {0,     3425,  6813,  10126, 13328, 16384, 19261, 21926,
                                        24351, 26510, 28378, 29935, 31164, 32052, 32588, 32768};

// A 16-bit point's byte address: the point address counts words within one
// 256 KiB bank (bits 18..19 select the bank).
inline std::uint32_t word_byte_address(std::uint32_t a) {
  return (a & 0xC0000u) | ((a & 0x1FFFFu) << 1);
}
inline std::int32_t word_point(const std::uint8_t* mem, std::uint32_t a) {
  std::uint32_t b = word_byte_address(a);
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(mem[b] | (mem[b + 1] << 8)));
}

// Interpolated points of one voice over `n` output samples, at the 16-bit
// output scale. The position moves by `step` (1/512 points, negative when
// moving down) per sample; the caller guarantees that it stays inside card
// memory for the whole run. Each output is the linear interpolation between
// the point at the position and the one above it, weighted by the 9-bit
// fraction. That holds whichever way the voice moves: a position between
// points a and a + 1 always lies between those two, so a voice moving down
// passes through the same curve as one moving up. Taking the point below
// when moving down would jump by a whole point at every step across a point.
template <bool Data16>
void interpolate(const std::uint8_t* mem, std::uint32_t pos, std::int32_t step, std::uint32_t n,
                 std::int16_t* out) {
  for (std::uint32_t k = 0; k < n; ++k) {
    std::uint32_t a = pos >> 9;
    std::int32_t f = static_cast<std::int32_t>(pos & 0x1FFu);
    std::int32_t s;
    if constexpr (Data16) {
      std::int32_t p0 = word_point(mem, a);
      std::int32_t p1 = word_point(mem, a + 1);
      s = p0 + (((p1 - p0) * f) >> 9);
    } else {
      // An 8-bit point counts as its value x 256.
      std::int32_t p0 = static_cast<std::int8_t>(mem[a]);
      std::int32_t p1 = static_cast<std::int8_t>(mem[a + 1]);
      s = (p0 * 512 + (p1 - p0) * f) >> 1;
    }
    out[k] = static_cast<std::int16_t>(s);
    pos += static_cast<std::uint32_t>(step);
  }
}

// Adds points x gain into one side of the mix (a loop the compiler vectorizes).
void accumulate(const std::int16_t* points, std::uint32_t n, std::int16_t gain, unsigned shift,
                std::int32_t* __restrict mix) {
  for (std::uint32_t k = 0; k < n; ++k) mix[k] += (static_cast<std::int32_t>(points[k]) * gain) >> shift;
}

// One side's gain in the form the mixing loops take.
struct SideGain {
  std::int16_t gain;
  unsigned shift;
};

#if defined(__x86_64__)
// The same interpolation and mix, eight samples at a time with AVX2, the
// arithmetic step for step as above so that the result is the same to the
// bit. Returns the number of samples done (a multiple of eight); the caller
// does the rest.
template <bool Data16>
__attribute__((target("avx2"))) std::uint32_t mix_avx2(const std::uint8_t* mem, std::uint32_t pos,
                                                       std::int32_t step, std::uint32_t n, SideGain left,
                                                       SideGain right, std::int32_t* mix_left,
                                                       std::int32_t* mix_right) {
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  __m256i p = _mm256_add_epi32(_mm256_set1_epi32(static_cast<std::int32_t>(pos)),
                               _mm256_mullo_epi32(lanes, _mm256_set1_epi32(step)));
  const __m256i stride = _mm256_set1_epi32(static_cast<std::int32_t>(static_cast<std::uint32_t>(step) * 8));
  const __m256i fraction = _mm256_set1_epi32(0x1FF);
  const __m256i gain_l = _mm256_set1_epi32(static_cast<std::uint16_t>(left.gain));
  const __m256i gain_r = _mm256_set1_epi32(static_cast<std::uint16_t>(right.gain));
  const __m128i shift_l = _mm_cvtsi32_si128(static_cast<int>(left.shift));
  const __m128i shift_r = _mm_cvtsi32_si128(static_cast<int>(right.shift));
  const int* base = reinterpret_cast<const int*>(mem);
  std::uint32_t k = 0;
  for (; k + 8 <= n; k += 8) {
    __m256i a = _mm256_srli_epi32(p, 9);
    __m256i f = _mm256_and_si256(p, fraction);
    __m256i s;
    if constexpr (Data16) {
      // Both points in one 32-bit load: the run does not cross a bank's last point.
      __m256i byte = _mm256_or_si256(_mm256_and_si256(a, _mm256_set1_epi32(0xC0000)),
                                     _mm256_slli_epi32(_mm256_and_si256(a, _mm256_set1_epi32(0x1FFFF)), 1));
      __m256i w = _mm256_i32gather_epi32(base, byte, 1);
      __m256i p0 = _mm256_srai_epi32(_mm256_slli_epi32(w, 16), 16);
      __m256i p1 = _mm256_srai_epi32(w, 16);
      s = _mm256_add_epi32(p0, _mm256_srai_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(p1, p0), f), 9));
    } else {
      __m256i w = _mm256_i32gather_epi32(base, a, 1);
      __m256i p0 = _mm256_srai_epi32(_mm256_slli_epi32(w, 24), 24);
      __m256i p1 = _mm256_srai_epi32(_mm256_slli_epi32(w, 16), 24);
      // Both factors fit 16 bits: one multiply-add of 16-bit halves (the high half of f is 0).
      s = _mm256_srai_epi32(_mm256_add_epi32(_mm256_slli_epi32(p0, 9), _mm256_madd_epi16(_mm256_sub_epi32(p1, p0), f)), 1);
    }
    __m256i* l = reinterpret_cast<__m256i*>(mix_left + k);
    __m256i* r = reinterpret_cast<__m256i*>(mix_right + k);
    // s fits 16 bits and each gain lane is {gain, 0}: one 16-bit multiply-add is s x gain.
    _mm256_storeu_si256(l, _mm256_add_epi32(_mm256_loadu_si256(l), _mm256_sra_epi32(_mm256_madd_epi16(s, gain_l), shift_l)));
    _mm256_storeu_si256(r, _mm256_add_epi32(_mm256_loadu_si256(r), _mm256_sra_epi32(_mm256_madd_epi16(s, gain_r), shift_r)));
    p = _mm256_add_epi32(p, stride);
  }
  return k;
}

bool g_avx2 = __builtin_cpu_supports("avx2");
#endif

// True when a run of 16-bit points reaches the last point of a bank, whose
// next point wraps to the bank's first.
bool reaches_bank_end(std::uint32_t pos, std::int32_t step, std::uint32_t n) {
  std::int64_t first = pos >> 9;
  std::int64_t last = (static_cast<std::int64_t>(pos) + static_cast<std::int64_t>(step) * (n - 1)) >> 9;
  if (last < first) std::swap(first, last);
  return (first >> 17) != ((last + 1) >> 17);
}

// Mixes `n` output samples of one voice at constant gains into both sides.
void mix_run(const std::uint8_t* mem, bool data16, std::uint32_t pos, std::int32_t step, std::uint32_t n,
             SideGain left, SideGain right, std::int32_t* mix_left, std::int32_t* mix_right, std::int16_t* scratch) {
  std::uint32_t k = 0;
#if defined(__x86_64__)
  if (g_avx2) {
    if (!data16)
      k = mix_avx2<false>(mem, pos, step, n, left, right, mix_left, mix_right);
    else if (!reaches_bank_end(pos, step, n))
      k = mix_avx2<true>(mem, pos, step, n, left, right, mix_left, mix_right);
  }
#endif
  if (k == n) return;
  std::uint32_t p = pos + static_cast<std::uint32_t>(step) * k;
  if (data16)
    interpolate<true>(mem, p, step, n - k, scratch);
  else
    interpolate<false>(mem, p, step, n - k, scratch);
  if (left.gain) accumulate(scratch, n - k, left.gain, left.shift, mix_left + k);
  if (right.gain) accumulate(scratch, n - k, right.gain, right.shift, mix_right + k);
}

}  // namespace

Gf1::Gf1(Machine& machine, std::uint16_t base_port)
    : machine_(machine),
      base_(base_port),
      memory_(kMemoryBytes + kMirrorBytes, 0),
      mix_left_(kBlockFrames, 0),
      mix_right_(kBlockFrames, 0),
      points_(kBlockFrames, 0),
      out_buffer_(2 * kBlockFrames, 0) {
  epoch_ = machine_.now();
  next_sample_time_ = epoch_;
}

bool Gf1::claims(std::uint16_t port) const {
  std::uint16_t off = static_cast<std::uint16_t>(port - base_);
  return off == kMixControl || off == kVoiceSelect || off == kRegisterSelect || off == kDataLow ||
         off == kDataHigh || off == kDramData;
}

// --- Ports ----------------------------------------------------------------

std::uint8_t Gf1::in8(std::uint16_t port) {
  switch (static_cast<std::uint16_t>(port - base_)) {
    case kVoiceSelect:
      return voice_select_;
    case kRegisterSelect:
      return register_select_;
    case kDataLow:
      render_to(machine_.now());
      return static_cast<std::uint8_t>(read_register(register_select_));
    case kDataHigh:
      render_to(machine_.now());
      return static_cast<std::uint8_t>(read_register(register_select_) >> 8);
    case kDramData:
      return memory_[dram_address_];
    default:
      return 0xFF;  // the mix control register is write-only
  }
}

std::uint16_t Gf1::in16(std::uint16_t port) {
  if (static_cast<std::uint16_t>(port - base_) != kDataLow) return Device::in16(port);
  render_to(machine_.now());
  return read_register(register_select_);
}

void Gf1::out8(std::uint16_t port, std::uint8_t value) {
  switch (static_cast<std::uint16_t>(port - base_)) {
    case kMixControl:
      render_to(machine_.now());
      mix_ = value;
      break;
    case kVoiceSelect:
      voice_select_ = static_cast<std::uint8_t>(value & 0x1F);
      break;
    case kRegisterSelect:
      register_select_ = value;
      break;
    case kDataLow:
      render_to(machine_.now());
      write_register(register_select_, value, 0x00FF);
      break;
    case kDataHigh:
      render_to(machine_.now());
      write_register(register_select_, static_cast<std::uint16_t>(value << 8), 0xFF00);
      break;
    case kDramData:
      render_to(machine_.now());
      write_memory(dram_address_, value);
      break;
    default:
      break;
  }
}

void Gf1::out16(std::uint16_t port, std::uint16_t value) {
  if (static_cast<std::uint16_t>(port - base_) != kDataLow) {
    Device::out16(port, value);
    return;
  }
  render_to(machine_.now());
  write_register(register_select_, value, 0xFFFF);
}

void Gf1::write_memory(std::uint32_t address, std::uint8_t value) {
  address &= kMemoryBytes - 1;
  memory_[address] = value;
  if (address < kMirrorBytes) memory_[kMemoryBytes + address] = value;
}

// --- Registers --------------------------------------------------------------

bool Gf1::is_16bit(std::uint8_t reg) {
  std::uint8_t r = (reg >= kReadOffset && reg < kReadOffset + 0x10) ? static_cast<std::uint8_t>(reg - kReadOffset) : reg;
  switch (r) {
    case kFrequencyControl:
    case kStartHigh:
    case kStartLow:
    case kEndHigh:
    case kEndLow:
    case kCurrentVolume:
    case kPositionHigh:
    case kPositionLow:
    case kDramAddressLow:
      return true;
    default:
      return false;
  }
}

// The register as the data ports see it: a 16-bit register in full, an 8-bit
// register in the high byte (port 0x105).
std::uint16_t Gf1::read_register(std::uint8_t reg) {
  const Voice& v = voices_[voice_select_];
  std::uint16_t value = 0;
  switch (reg) {
    case kReadOffset + kVoiceControl:
      value = static_cast<std::uint8_t>(v.control & ~VoiceControl::irq_pending);
      break;
    case kReadOffset + kFrequencyControl:
      value = v.frequency;
      break;
    case kReadOffset + kStartHigh:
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
  return is_16bit(reg) ? value : static_cast<std::uint16_t>(value << 8);
}

void Gf1::write_register(std::uint8_t reg, std::uint16_t value, std::uint16_t mask) {
  Voice& v = voices_[voice_select_];
  if (!is_16bit(reg)) {
    if (!(mask & 0xFF00)) return;  // an 8-bit register takes its byte from port 0x105
    std::uint8_t b = static_cast<std::uint8_t>(value >> 8);
    switch (reg) {
      case kVoiceControl:
        v.control = static_cast<std::uint8_t>(b & ~VoiceControl::irq_pending);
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
      case kPanPosition:
        v.pan = static_cast<std::uint8_t>(b & 0x0F);
        update_gain(v);
        break;
      case kRampControl:
        v.ramp_control = static_cast<std::uint8_t>(b & ~RampControl::irq_pending);
        if (!running())
          v.ramp_control |= RampControl::stopped | RampControl::stop;
        else if (!(b & (RampControl::stopped | RampControl::stop)))
          start_ramp(v);
        break;
      case kActiveVoices:
        set_active_voices((b & 0x1Fu) + 1);
        break;
      case kDramAddressHigh:
        dram_address_ = (dram_address_ & 0xFFFFu) | (static_cast<std::uint32_t>(b & 0x0F) << 16);
        break;
      case kReset: {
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

  auto merge = [&](std::uint16_t old) { return static_cast<std::uint16_t>((old & ~mask) | (value & mask)); };
  auto set_high = [&](std::uint32_t& address) {
    std::uint16_t high = merge(static_cast<std::uint16_t>((address >> 16) & 0x1FFF));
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
    case kCurrentVolume:
      v.volume = static_cast<std::uint16_t>(merge(static_cast<std::uint16_t>(v.volume << 4)) >> 4);
      update_gain(v);
      break;
    case kPositionHigh:
      set_high(v.position);
      break;
    case kPositionLow:
      set_low(v.position);
      break;
    case kDramAddressLow:
      dram_address_ = (dram_address_ & 0xF0000u) | merge(static_cast<std::uint16_t>(dram_address_));
      break;
    default:
      break;
  }
}

void Gf1::set_active_voices(unsigned voices) {
  if (voices < 14) voices = 14;
  if (voices == active_voices_) return;
  // Everything before now went out at the old rate; the new rate counts from now.
  active_voices_ = voices;
  restart_sample_clock();
}

void Gf1::restart_sample_clock() {
  epoch_ = machine_.now();
  epoch_samples_ = 0;
  next_sample_time_ = epoch_;
}

// --- Voice generators ------------------------------------------------------

void Gf1::update_gain(Voice& v) {
  // Logarithmic volume: (256 + mantissa) x 2^exponent / 2^24, 0 = silence.
  std::int64_t amp = v.volume == 0 ? 0 : static_cast<std::int64_t>(256 + (v.volume & 0xFF)) << (v.volume >> 8);
  auto side = [](std::int64_t gain, std::int16_t& mantissa, std::uint8_t& shift) {
    // gain = mantissa << k with the mantissa below 2^15, so that point x
    // mantissa fits 32 bits; the mix takes (point x gain) >> kMixShift.
    unsigned k = 0;
    while ((gain >> k) >= (1 << kGainBits)) ++k;
    mantissa = static_cast<std::int16_t>(gain >> k);
    shift = static_cast<std::uint8_t>(kMixShift - k);
  };
  side((amp * kPanLeft[v.pan]) >> 15, v.gain_left, v.shift_left);
  side((amp * kPanRight[v.pan]) >> 15, v.gain_right, v.shift_right);
}

void Gf1::start_ramp(Voice& v) {
  v.ramp_counter = 0;
  if (v.ramp_control & RampControl::loop) return;
  std::uint16_t low = static_cast<std::uint16_t>(v.ramp_start << 4);
  std::uint16_t high = static_cast<std::uint16_t>(v.ramp_end << 4);
  // A ramp started at or beyond its bound stops there at once.
  if (v.ramp_control & RampControl::decreasing) {
    if (v.volume <= low) {
      v.volume = low;
      v.ramp_control |= RampControl::stopped;
    }
  } else if (v.volume >= high) {
    v.volume = high;
    v.ramp_control |= RampControl::stopped;
  }
  update_gain(v);
}

void Gf1::ramp_update(Voice& v) {
  std::int32_t step = v.ramp_rate & 0x3F;
  std::int32_t low = v.ramp_start << 4;
  std::int32_t high = v.ramp_end << 4;
  std::int32_t volume = v.volume;
  bool loop = v.ramp_control & RampControl::loop;
  bool bidirectional = v.ramp_control & RampControl::bidirectional;
  if (v.ramp_control & RampControl::decreasing) {
    volume -= step;
    if (volume <= low) {
      if (!loop) {
        volume = low;
        v.ramp_control |= RampControl::stopped;
      } else if (bidirectional) {
        volume = low;
        v.ramp_control &= static_cast<std::uint8_t>(~RampControl::decreasing);
      } else {
        volume = high;
      }
    }
  } else {
    volume += step;
    if (volume >= high) {
      if (!loop) {
        volume = high;
        v.ramp_control |= RampControl::stopped;
      } else if (bidirectional) {
        volume = high;
        v.ramp_control |= RampControl::decreasing;
      } else {
        volume = low;
      }
    }
  }
  v.volume = static_cast<std::uint16_t>(std::clamp(volume, 0, 0xFFF));
  update_gain(v);
}

// Output samples until the position reaches the end (forwards) or the start
// (backwards), counting the sample on which it gets there.
std::uint64_t Gf1::steps_to_boundary(const Voice& v) {
  std::uint32_t inc = v.frequency >> 1;
  if (v.control & VoiceControl::decreasing) {
    if (v.position <= v.start) return 1;
    if (inc == 0) return kForever;
    return (v.position - v.start + inc - 1) / inc;
  }
  if (v.position >= v.end) return 1;
  if (inc == 0) return kForever;
  return (v.end - v.position + inc - 1) / inc;
}

// The position has gone to or past the end in its direction of travel.
void Gf1::boundary(Voice& v, std::int64_t position) {
  std::int64_t start = v.start;
  std::int64_t end = v.end;
  std::int64_t length = end - start;
  bool decreasing = v.control & VoiceControl::decreasing;
  if (!(v.control & VoiceControl::loop)) {
    v.position = static_cast<std::uint32_t>(decreasing ? start : end);
    v.control |= VoiceControl::stopped;
    return;
  }
  std::int64_t over = decreasing ? start - position : position - end;
  if (length <= 0) {
    // An empty loop holds the position at its turning point.
    v.position = static_cast<std::uint32_t>(decreasing ? end : start);
    if (v.control & VoiceControl::bidirectional) v.control ^= VoiceControl::decreasing;
    return;
  }
  if (v.control & VoiceControl::bidirectional) {
    over %= 2 * length;
    if (over <= length) {
      // Turn round at the end it reached.
      v.position = static_cast<std::uint32_t>(decreasing ? start + over : end - over);
      v.control ^= VoiceControl::decreasing;
    } else {
      // Went past the whole loop and turned twice.
      v.position = static_cast<std::uint32_t>(decreasing ? end - (over - length) : start + (over - length));
    }
    return;
  }
  over %= length;
  v.position = static_cast<std::uint32_t>(decreasing ? end - over : start + over);
}

std::uint64_t Gf1::samples_to_event(const Voice& v) {
  std::uint64_t best = kForever;
  if (!(v.control & (VoiceControl::stopped | VoiceControl::stop)) && !(v.control & VoiceControl::loop))
    best = steps_to_boundary(v);
  if (!(v.ramp_control & (RampControl::stopped | RampControl::stop)) && !(v.ramp_control & RampControl::loop)) {
    std::uint32_t period = kRampPeriods[v.ramp_rate >> 6];
    std::uint64_t first = v.ramp_counter >= period ? 1 : period - v.ramp_counter;
    std::int64_t step = v.ramp_rate & 0x3F;
    std::int64_t distance = (v.ramp_control & RampControl::decreasing)
                                ? static_cast<std::int64_t>(v.volume) - (v.ramp_start << 4)
                                : static_cast<std::int64_t>(v.ramp_end << 4) - v.volume;
    std::uint64_t updates;
    if (distance <= 0)
      updates = 1;
    else if (step == 0)
      updates = kForever;
    else
      updates = static_cast<std::uint64_t>((distance + step - 1) / step);
    if (updates != kForever) best = std::min(best, first + (updates - 1) * period);
  }
  return best;
}

void Gf1::render_voice(Voice& v, std::uint32_t frames, bool audible) {
  std::uint32_t done = 0;
  while (done < frames) {
    bool addressing = !(v.control & (VoiceControl::stopped | VoiceControl::stop));
    bool ramping = !(v.ramp_control & (RampControl::stopped | RampControl::stop));
    if (!addressing && !ramping) return;  // both generators stopped: silent

    std::uint32_t run = frames - done;
    std::uint32_t period = 0;
    if (ramping) {
      period = kRampPeriods[v.ramp_rate >> 6];
      run = std::min(run, v.ramp_counter >= period ? 1u : period - v.ramp_counter);
    }
    std::uint64_t steps = addressing ? steps_to_boundary(v) : kForever;
    if (steps < run) run = static_cast<std::uint32_t>(steps);
    std::uint32_t inc = addressing ? (v.frequency >> 1) : 0;
    bool decreasing = v.control & VoiceControl::decreasing;

    if (audible && (v.gain_left | v.gain_right)) {
      std::int32_t step = static_cast<std::int32_t>(inc);
      mix_run(memory_.data(), v.control & VoiceControl::data16, v.position, decreasing ? -step : step, run,
              {v.gain_left, v.shift_left}, {v.gain_right, v.shift_right}, mix_left_.data() + done,
              mix_right_.data() + done, points_.data());
    }

    if (addressing) {
      std::int64_t moved = static_cast<std::int64_t>(run) * inc;
      std::int64_t position = static_cast<std::int64_t>(v.position) + (decreasing ? -moved : moved);
      if (run == steps)
        boundary(v, position);
      else
        v.position = static_cast<std::uint32_t>(position);
    }
    if (ramping) {
      v.ramp_counter = static_cast<std::uint16_t>(v.ramp_counter + run);
      if (v.ramp_counter >= period) {
        v.ramp_counter = 0;
        ramp_update(v);
      }
    }
    done += run;
  }
}

// --- Output clock and rendering ------------------------------------------

Counts Gf1::sample_time(std::uint64_t k) const {
  unsigned __int128 t = static_cast<unsigned __int128>(k) * active_voices_ * kPitHz / kClockHz;
  return epoch_ + static_cast<Counts>(t);
}

std::uint64_t Gf1::samples_before(Counts now) const {
  if (now <= epoch_) return 0;
  unsigned __int128 divisor = static_cast<unsigned __int128>(active_voices_) * kPitHz;
  unsigned __int128 scaled = static_cast<unsigned __int128>(now - epoch_) * kClockHz;
  return static_cast<std::uint64_t>((scaled + divisor - 1) / divisor);
}

void Gf1::render_to(Counts now) {
  if (now <= next_sample_time_) return;  // the next sample falls at or after now
  std::uint64_t due = samples_before(now);
  if (due > epoch_samples_) render(due - epoch_samples_);
}

void Gf1::render(std::uint64_t frames) {
  while (frames > 0) {
    std::uint32_t n = static_cast<std::uint32_t>(std::min<std::uint64_t>(frames, kBlockFrames));
    render_block(n);
    frames -= n;
    epoch_samples_ += n;
    total_samples_ += n;
  }
  next_sample_time_ = sample_time(epoch_samples_);
}

void Gf1::render_block(std::uint32_t frames) {
  bool output = static_cast<bool>(sink_);
  bool audible_now = output && audible();
  if (audible_now) {
    std::fill_n(mix_left_.begin(), frames, 0);
    std::fill_n(mix_right_.begin(), frames, 0);
  }
  if (running()) {
    for (unsigned i = 0; i < active_voices_; ++i) render_voice(voices_[i], frames, audible_now);
  }
  if (!output) return;
  if (audible_now) {
    std::uint32_t i = 0;
#if defined(__x86_64__)
    // Four frames at a time: shift, interleave, saturate to 16 bits.
    for (; i + 4 <= frames; i += 4) {
      __m128i l = _mm_srai_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&mix_left_[i])), kOutputShift);
      __m128i r = _mm_srai_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&mix_right_[i])), kOutputShift);
      __m128i packed = _mm_packs_epi32(_mm_unpacklo_epi32(l, r), _mm_unpackhi_epi32(l, r));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(&out_buffer_[2 * i]), packed);
    }
#endif
    for (; i < frames; ++i) {
      out_buffer_[2 * i] = static_cast<std::int16_t>(std::clamp(mix_left_[i] >> kOutputShift, -32768, 32767));
      out_buffer_[2 * i + 1] = static_cast<std::int16_t>(std::clamp(mix_right_[i] >> kOutputShift, -32768, 32767));
    }
  } else {
    std::fill_n(out_buffer_.begin(), 2 * frames, static_cast<std::int16_t>(0));
  }
  sink_(out_buffer_.data(), frames, active_voices_);
}

Counts Gf1::next_event(Counts now) {
  render_to(now);
  if (!running()) return kNever;
  std::uint64_t best = kForever;
  for (unsigned i = 0; i < active_voices_; ++i) best = std::min(best, samples_to_event(voices_[i]));
  if (best == kForever) return kNever;
  // The event happens while sample j is made; it shows once that sample is out.
  return sample_time(epoch_samples_ + best - 1) + 1;
}

void Gf1::advance(Counts now) { render_to(now); }

bool Gf1::use_vector_mixing(bool on) {
#if defined(__x86_64__)
  bool was = g_avx2;
  g_avx2 = on && __builtin_cpu_supports("avx2");
  return was;
#else
  static_cast<void>(on);
  return false;
#endif
}

}  // namespace platform
