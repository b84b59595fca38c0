#include "platform/bios.h"

#include "platform/machine.h"
#include "platform/ports.h"
#include "platform/vga.h"

namespace platform {

namespace {
constexpr std::uint32_t kTickCounter = 0x46C;  // BIOS data area: ticks since midnight
constexpr std::uint32_t kMidnightFlag = 0x470;
constexpr std::uint32_t kTicksPerDay = 0x1800B0;

std::uint32_t read_ticks(Machine& m) {
  const std::uint8_t* p = m.linear(kTickCounter);
  return static_cast<std::uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16)) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// The power-on handler of interrupt 8: counts the BIOS tick, turns the day
// at midnight, and ends the interrupt.
void bios_timer_handler() {
  Machine& m = machine();
  std::uint32_t ticks = read_ticks(m) + 1;
  if (ticks >= kTicksPerDay) {
    ticks = 0;
    *m.linear(kMidnightFlag) = 1;
  }
  std::uint8_t* p = m.linear(kTickCounter);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(ticks >> (8 * i));
  outp(0x20, 0x20);
}
}  // namespace

void install_bios_timer_handler(Machine& m) { m.set_vector(8, m.code_pointer(bios_timer_handler)); }

void bios_set_video_mode(std::uint8_t mode) { machine().vga().set_mode(mode); }

std::uint32_t bios_timer_ticks() { return read_ticks(machine()); }

}  // namespace platform
