/*
 * Passes each processor operation on to the object that machine() returns, so the interrupt flag
 * lives there and no state is kept here.
 */
#include "platform/cpu.h"

#include "platform/machine.h"

namespace platform {

void cpu_disable_interrupts() { machine().cli(); }
void cpu_enable_interrupts() { machine().sti(); }
std::uint32_t cpu_save_flags() { return machine().save_flags(); }
void cpu_restore_flags(std::uint32_t flags) { machine().restore_flags(flags); }
void cpu_spin_wait() { machine().spin_wait(); }
void cpu_call_interrupt_handler(FarPointer handler) { machine().call_handler(handler); }

}  // namespace platform
