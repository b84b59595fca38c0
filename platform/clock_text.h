#pragma once
// Emulated time as people read it: minutes, a colon, two digits of seconds
// and as many decimals as asked, each rounded down ("1:05.2" for 65.25 s with
// one decimal, "1:05" with none; up to 9 decimals).
#include <string>

#include "platform/clock.h"

namespace platform {

std::string clock_text(Counts t, unsigned decimals);

}  // namespace platform
