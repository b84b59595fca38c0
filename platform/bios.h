#pragma once
// BIOS services: the video mode set (INT 10h function 00h) and the timer
// tick counter that the BIOS timer handler keeps at 0x46C.
#include <cstdint>

namespace platform {

// AH = 0, AL = mode: modes 0x13 and 3, with the screen cleared (bit 7 of the
// mode clear) and the default palette loaded.
void bios_set_video_mode(std::uint8_t mode);

// The BIOS tick counter (32 bits at 0x46C), counted by the power-on handler
// of interrupt 8.
std::uint32_t bios_timer_ticks();

}  // namespace platform
