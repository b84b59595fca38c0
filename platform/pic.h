#pragma once
// 8259 interrupt controller, as far as the program uses it: IRQ 0 requests,
// the in-service state and the non-specific end of interrupt (0x20 to port 0x20).
#include <bit>
#include <cstdint>

#include "platform/device.h"

namespace platform {

class Pic final : public Device {
 public:
  static constexpr std::uint16_t kCommand = 0x20;
  static constexpr std::uint16_t kData = 0x21;

  std::vector<std::uint16_t> ports() const override { return {kCommand, kData}; }
  std::uint8_t in8(std::uint16_t port) override;
  void out8(std::uint16_t port, std::uint8_t value) override;

  // A device raises an interrupt line (edge: a request already pending is not doubled).
  void raise(unsigned irq) { request_ |= static_cast<std::uint8_t>(1u << irq); }
  // The highest-priority request that may interrupt now, or -1: the lowest
  // line requested and unmasked, unless a line of at least its priority is in
  // service. (Inline and without a loop: every enabling of interrupts asks.)
  int deliverable() const {
    const unsigned ready = static_cast<std::uint8_t>(request_ & ~mask_);
    const unsigned first = ready | in_service_;
    if (first == 0) return -1;
    const int irq = std::countr_zero(first);
    return (in_service_ >> irq) & 1u ? -1 : irq;
  }
  // The CPU takes the interrupt: request cleared, in service set.
  void acknowledge(unsigned irq);

  std::uint8_t requests() const { return request_; }
  std::uint8_t in_service() const { return in_service_; }
  std::uint8_t mask() const { return mask_; }

 private:
  std::uint8_t request_ = 0;
  std::uint8_t in_service_ = 0;
  std::uint8_t mask_ = 0;
};

}  // namespace platform
