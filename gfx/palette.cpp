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

// A palette's 768 writes to the DAC's data port go as one string output.
void palette_set(const Palette& palette) {
  platform::outp(kDacWriteIndex, 0);
  platform::outsb(kDacData, palette.data(), palette.size());
}

void palette_set_clamped(const Palette& palette) {
  Palette clamped;
  for (std::size_t i = 0; i < palette.size(); ++i) clamped[i] = clamp_dac(palette[i]);
  palette_set(clamped);
}

void palette_fill(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  Palette filled;
  for (std::size_t i = 0; i < filled.size(); i += 3) {
    filled[i] = red;
    filled[i + 1] = green;
    filled[i + 2] = blue;
  }
  palette_set(filled);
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
