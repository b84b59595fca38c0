#pragma once
// The processor as the program sees it: the interrupt flag, the spin-wait
// hint of busy loops, and calling an interrupt handler.
#include <cstdint>

#include "platform/far_pointer.h"

namespace platform {

void cpu_disable_interrupts();
void cpu_enable_interrupts();
std::uint32_t cpu_save_flags();
void cpu_restore_flags(std::uint32_t flags);
// Every busy loop of the program calls this once per pass.
void cpu_spin_wait();
// Calls a handler the way the processor calls an interrupt handler (flags
// pushed, far call; it returns with an interrupt return).
void cpu_call_interrupt_handler(FarPointer handler);

}  // namespace platform
