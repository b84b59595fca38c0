#pragma once
// Emulated times on the command line: seconds ("12.5") or minutes and seconds
// ("1:02.5").
#include <optional>
#include <string>

#include "platform/clock.h"

namespace host {

std::optional<platform::Counts> parse_time_argument(const std::string& text);

}  // namespace host
