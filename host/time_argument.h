#pragma once
// Emulated times on the command line: seconds ("12.5") or minutes and seconds
// ("1:02.5").
#include <optional>
#include <string>

#include "platform/clock.h"

namespace host {

// The longest time taken: a day of emulated time is more than any show.
constexpr unsigned kLongestTimeSeconds = 24 * 3600;
// Words for the longest time, for messages: "24 hours (86400 seconds, \"1440:00\")".
std::string longest_time_words();

// The time in PIT counts; nothing for text that is not a time or is longer
// than kLongestTimeSeconds (`too_long` tells which, when given).
std::optional<platform::Counts> parse_time_argument(const std::string& text, bool* too_long = nullptr);

}  // namespace host
