#pragma once
// A far address of code, as the interrupt vector table holds it, and the
// host code that can stand behind one.
#include <cstdint>

namespace platform {

// Offset and code selector.
struct FarPointer {
  std::uint32_t offset = 0;
  std::uint16_t selector = 0;
  bool operator==(const FarPointer&) const = default;
};

// Host code that runs as an interrupt handler or is called like one.
using InterruptHandler = void (*)();

}  // namespace platform
