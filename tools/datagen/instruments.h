#pragma once
// The instruments of the default song, synthesised in code.
#include <cstdint>
#include <vector>

#include "tools/writers/mxm_builder.h"

namespace datagen {

// Instrument numbers as the patterns use them (1-based, as in the module).
namespace ins {
constexpr std::uint8_t kKick = 1, kSnare = 2, kClap = 3, kClosedHat = 4, kOpenHat = 5, kBass = 6, kPad = 7,
                       kLead = 8, kPluck = 9, kStab = 10, kRiser = 11, kTom = 12;
constexpr int kCount = 12;
}  // namespace ins

std::vector<tools::Instrument> make_instruments();

}  // namespace datagen
