/*
 * Resolves physical addresses to host pointers through the current machine's linear memory.
 */
#include "platform/memory.h"

#include "platform/machine.h"

namespace platform {

std::uint8_t* physical(std::uint32_t address) { return machine().linear(address); }

}  // namespace platform
