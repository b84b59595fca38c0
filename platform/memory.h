#pragma once
// Physical memory as the flat program sees it: the first megabyte is mapped
// one to one, so the screens are at their hardware addresses.
#include <cstdint>

namespace platform {

constexpr std::uint32_t kFrameBufferAddress = 0xA0000;  // mode 13h pixels
constexpr std::uint32_t kTextBufferAddress = 0xB8000;   // colour text cells

std::uint8_t* physical(std::uint32_t address);

}  // namespace platform
