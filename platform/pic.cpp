/*
 * Moves interrupt lines from requested to in service and out again, one bit per IRQ.
 */
#include "platform/pic.h"

namespace platform {

void Pic::acknowledge(unsigned irq) {
  std::uint8_t bit = static_cast<std::uint8_t>(1u << irq);
  request_ = static_cast<std::uint8_t>(request_ & ~bit);
  in_service_ = static_cast<std::uint8_t>(in_service_ | bit);
}

std::uint8_t Pic::in8(std::uint16_t port) { return port == kData ? mask_ : in_service_; }

void Pic::out8(std::uint16_t port, std::uint8_t value) {
  if (port == kData) {
    mask_ = value;
    return;
  }
  if (value == 0x20) {  // non-specific end of interrupt: the highest priority in service ends
    // Lowest line first, since it has the highest priority: with in_service_ at 0x09, one write
    // ends IRQ 0 and leaves 0x08 for the next.
    for (int irq = 0; irq < 8; ++irq) {
      std::uint8_t bit = static_cast<std::uint8_t>(1u << irq);
      if (in_service_ & bit) {
        in_service_ = static_cast<std::uint8_t>(in_service_ & ~bit);
        break;
      }
    }
  }
}

}  // namespace platform
