// Palette operations on the DAC, the retrace wait and the 64-step fade.
#include "gfx/palette.h"

#include "platform/cpu.h"
#include "platform/ports.h"

namespace gfx {

namespace {
constexpr std::uint16_t kDacWriteIndex = 0x3C8;
constexpr std::uint16_t kDacData = 0x3C9;
constexpr std::uint16_t kInputStatus1 = 0x3DA;
constexpr std::uint8_t kVerticalRetrace = 0x08;
constexpr int kFadeSteps = 64;
}  // namespace

// The DAC's data port is looked up once for a palette's 768 writes.
void palette_set(const Palette& palette) {
  platform::outp(kDacWriteIndex, 0);
  const platform::OutPort data(kDacData);
  for (std::uint8_t b : palette) data.out8(b);
}

void palette_set_clamped(const Palette& palette) {
  platform::outp(kDacWriteIndex, 0);
  const platform::OutPort data(kDacData);
  for (std::uint8_t b : palette) data.out8(clamp_dac(b));
}

void palette_fill(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  platform::outp(kDacWriteIndex, 0);
  const platform::OutPort data(kDacData);
  for (int entry = 0; entry < 256; ++entry) {
    data.out8(red);
    data.out8(green);
    data.out8(blue);
  }
}

void palette_add_rgb(Palette& palette, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  // Each addition wraps modulo 256: the fades rely on it.
  for (std::size_t i = 0; i < palette.size(); i += 3) {
    palette[i] = static_cast<std::uint8_t>(palette[i] + red);
    palette[i + 1] = static_cast<std::uint8_t>(palette[i + 1] + green);
    palette[i + 2] = static_cast<std::uint8_t>(palette[i + 2] + blue);
  }
}

void palette_fade(Palette& palette, std::uint8_t step) {
  for (int k = 0; k < kFadeSteps; ++k) {
    wait_retrace();
    for (std::uint8_t& b : palette) b = static_cast<std::uint8_t>(b + step);
    palette_set_clamped(palette);
  }
}

void wait_retrace() {
  // Let a retrace in progress end first, so that the return is always at
  // the start of a fresh one.
  while (platform::inp(kInputStatus1) & kVerticalRetrace) platform::cpu_spin_wait();
  while (!(platform::inp(kInputStatus1) & kVerticalRetrace)) platform::cpu_spin_wait();
}

}  // namespace gfx
