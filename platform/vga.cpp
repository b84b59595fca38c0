#include "platform/vga.h"

#include <algorithm>
#include <cstring>

#include "platform/machine.h"
#include "platform/memory.h"

namespace platform {

namespace {
using u128 = unsigned __int128;

// The sixteen colours of the EGA-compatible text palette, as 6-bit components.
constexpr std::uint8_t ega16[16][3] = {
    {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
    {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
    {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
}  // namespace

std::array<std::uint8_t, 768> default_palette_256() {
  std::array<std::uint8_t, 768> p{};
  auto set = [&](int i, int r, int g, int b) {
    p[3 * i] = static_cast<std::uint8_t>(r);
    p[3 * i + 1] = static_cast<std::uint8_t>(g);
    p[3 * i + 2] = static_cast<std::uint8_t>(b);
  };
  for (int i = 0; i < 16; ++i) set(i, ega16[i][0], ega16[i][1], ega16[i][2]);
  static constexpr int grey[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
  for (int i = 0; i < 16; ++i) set(16 + i, grey[i], grey[i], grey[i]);
  // Nine blocks of 24 hues round the colour wheel: three brightnesses, each
  // at high, medium and low saturation.
  static constexpr int levels[3][3][2] = {
      {{0, 63}, {31, 63}, {45, 63}}, {{0, 28}, {14, 28}, {20, 28}}, {{0, 16}, {8, 16}, {11, 16}}};
  int index = 32;
  for (const auto& brightness : levels) {
    for (const auto& saturation : brightness) {
      int lo = saturation[0], hi = saturation[1];
      auto ramp = [&](int step) { return lo + (hi - lo) * step / 4; };
      for (int h = 0; h < 24; ++h) {
        int segment = h / 4, step = h % 4;
        int r = 0, g = 0, b = 0;
        switch (segment) {
          case 0: r = ramp(step); g = lo; b = hi; break;       // blue to magenta
          case 1: r = hi; g = lo; b = ramp(4 - step); break;   // magenta to red
          case 2: r = hi; g = ramp(step); b = lo; break;       // red to yellow
          case 3: r = ramp(4 - step); g = hi; b = lo; break;   // yellow to green
          case 4: r = lo; g = hi; b = ramp(step); break;       // green to cyan
          default: r = lo; g = ramp(4 - step); b = hi; break;  // cyan to blue
        }
        set(index++, r, g, b);
      }
    }
  }
  return p;  // entries 248..255 stay black
}

std::array<std::uint8_t, 768> default_palette_text() {
  std::array<std::uint8_t, 768> p{};
  // The 64 colours of the EGA scheme: bits 0..2 are the two-thirds blue,
  // green and red, bits 3..5 the one-third ones.
  for (int i = 0; i < 64; ++i) {
    p[3 * i] = static_cast<std::uint8_t>(42 * ((i >> 2) & 1) + 21 * ((i >> 5) & 1));
    p[3 * i + 1] = static_cast<std::uint8_t>(42 * ((i >> 1) & 1) + 21 * ((i >> 4) & 1));
    p[3 * i + 2] = static_cast<std::uint8_t>(42 * (i & 1) + 21 * ((i >> 3) & 1));
  }
  return p;
}

Vga::Vga(Machine& machine) : machine_(machine) {}

std::vector<std::uint16_t> Vga::ports() const {
  return {kDacReadIndex, kDacWriteIndex, kDacData, kInputStatus1, 0x3D4, 0x3D5, 0x3C0, 0x3C1};
}

std::uint8_t* Vga::frame_buffer() { return machine_.linear(kFrameBufferAddress); }
std::uint8_t* Vga::text_cells() { return machine_.linear(kTextBufferAddress); }

// Each in 64 bits while its products fit (the first 700 days of retraces,
// two years of PIT counts), where a division by a constant is a multiply,
// and in 128 bits past that: the same values.
namespace {
constexpr std::uint64_t kMost64 = ~std::uint64_t{0};
}  // namespace

Counts Vga::retrace_start(std::uint64_t n) {
  if (n <= (kMost64 - kRetraceUnits) / kFrameUnits) return n * kFrameUnits / kTimeUnitsPerCount;
  return static_cast<Counts>(static_cast<u128>(n) * kFrameUnits / kTimeUnitsPerCount);
}

Counts Vga::retrace_end(std::uint64_t n) {
  if (n <= (kMost64 - kRetraceUnits) / kFrameUnits) return (n * kFrameUnits + kRetraceUnits) / kTimeUnitsPerCount;
  return static_cast<Counts>((static_cast<u128>(n) * kFrameUnits + kRetraceUnits) / kTimeUnitsPerCount);
}

std::uint64_t Vga::retraces_until(Counts t) {
  // The largest n with retrace_start(n) <= t.
  if (t < kMost64 / kTimeUnitsPerCount) return ((t + 1) * kTimeUnitsPerCount - 1) / kFrameUnits;
  return static_cast<std::uint64_t>(((static_cast<u128>(t) + 1) * kTimeUnitsPerCount - 1) / kFrameUnits);
}

bool Vga::in_retrace(Counts t) {
  std::uint64_t n = retraces_until(t);
  return n >= 1 && t < retrace_end(n);
}

std::uint8_t Vga::in8(std::uint16_t port) {
  switch (port) {
    case kInputStatus1:
      status_read_ = true;
      // Bit 3: vertical retrace; bit 0: display disabled (set with it).
      return in_retrace(machine_.now()) ? (kRetraceBit | 0x01) : 0x00;
    case kDacData:
      return dac_read();
    case kDacWriteIndex:
      return static_cast<std::uint8_t>(write_index_ / 3);
    default:
      return 0xFF;
  }
}

void Vga::out8(std::uint16_t port, std::uint8_t value) {
  switch (port) {
    case kDacWriteIndex:
      write_index_ = static_cast<std::uint16_t>(value * 3);
      break;
    case kDacReadIndex:
      read_index_ = static_cast<std::uint16_t>(value * 3);
      break;
    case kDacData:
      dac_write(value);
      break;
    default:
      break;
  }
}

std::uint8_t Vga::dac_read() {
  const std::uint8_t v = dac_[read_index_];
  if (++read_index_ == dac_.size()) read_index_ = 0;
  return v;
}

// Red, green, blue of one entry, then on to the next entry.
void Vga::dac_write(std::uint8_t value) {
  dac_[write_index_] = static_cast<std::uint8_t>(value & 0x3F);
  if (++write_index_ == dac_.size()) write_index_ = 0;
}

// As many dac_write, the index kept in a register on the way.
void Vga::dac_write_string(const std::uint8_t* values, std::size_t count) {
  std::uint16_t at = write_index_;
  for (std::size_t i = 0; i < count; ++i) {
    dac_[at] = static_cast<std::uint8_t>(values[i] & 0x3F);
    if (++at == dac_.size()) at = 0;
  }
  write_index_ = at;
}

PortEntry Vga::port_entry(std::uint16_t port) {
  static constexpr auto as_vga = [](void* vga) -> Vga& { return *static_cast<Vga*>(vga); };
  static constexpr PortFunctions kDacDataAccesses = {
      [](void* v, std::uint16_t) { return as_vga(v).dac_read(); },
      [](void* v, std::uint16_t port) { return as_vga(v).in16(port); },
      [](void* v, std::uint16_t, std::uint8_t value) { as_vga(v).dac_write(value); },
      [](void* v, std::uint16_t port, std::uint16_t value) { as_vga(v).out16(port, value); },
      [](void* v, std::uint16_t, const std::uint8_t* values, std::size_t count) {
        as_vga(v).dac_write_string(values, count);
      },
  };
  if (port == kDacData) return {this, &kDacDataAccesses};
  return Device::port_entry(port);
}

Counts Vga::next_event(Counts now) {
  // The retrace edges matter to a front end that takes the frames and to a
  // program that reads the status register; a program that has never read
  // it cannot be waiting for one, so until then (and without a front end) a
  // spin-wait passes over them. A run of the music player alone stops half
  // as often so.
  if (!sink_ && !status_read_) return kNever;
  std::uint64_t n = retraces_until(now);
  Counts next = retrace_start(n + 1);
  if (n >= 1) {
    Counts end = retrace_end(n);
    if (end > now) next = std::min(next, end);
  }
  return next;
}

Frame Vga::current_frame(Counts now) {
  return Frame{now, retraces_until(now), mode_, frame_buffer(), text_cells(), dac_.data(),
               cursor_row, cursor_column};
}

void Vga::advance(Counts now) {
  while (retrace_start(frames_emitted_ + 1) <= now) {
    ++frames_emitted_;
    if (sink_) {
      Frame f = current_frame(retrace_start(frames_emitted_));
      f.number = frames_emitted_;
      sink_(f);
    }
  }
}

void Vga::set_mode(std::uint8_t mode) {
  mode &= 0x7F;
  if (mode == 0x13) {
    std::memset(frame_buffer(), 0, 65536);
    dac_ = default_palette_256();
  } else {
    mode = 3;
    std::uint8_t* cells = text_cells();
    for (int i = 0; i < kTextColumns * kTextRows; ++i) {
      cells[2 * i] = 0x20;
      cells[2 * i + 1] = 0x07;
    }
    dac_ = default_palette_text();
  }
  mode_ = mode;
  write_index_ = read_index_ = 0;
  cursor_row = cursor_column = 0;
}

}  // namespace platform
