/*
 * Turns a time typed as text into PIT counts. parse_time_argument() splits at the first colon, has
 * parse_number() check each part, and tests the limit before converting.
 */
#include "host/time_argument.h"

#include <cmath>
#include <cstdlib>

namespace host {

namespace {
// Digits and dots alone are let through, which shuts out the signs, exponents, spaces and "inf"
// that strtod would take. "1.2.3" fails because strtod stops at the second dot.
std::optional<double> parse_number(const std::string& text) {
  if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos) return std::nullopt;
  char* end = nullptr;
  double v = std::strtod(text.c_str(), &end);
  if (*end != '\0' || !std::isfinite(v)) return std::nullopt;
  return v;
}
}  // namespace

std::string longest_time_words() {
  return std::to_string(kLongestTimeSeconds / 3600) + " hours (" + std::to_string(kLongestTimeSeconds) +
         " seconds, \"" + std::to_string(kLongestTimeSeconds / 60) + ":00\")";
}

std::optional<platform::Counts> parse_time_argument(const std::string& text, bool* too_long) {
  if (too_long) *too_long = false;
  std::size_t colon = text.find(':');
  double seconds = 0;
  if (colon == std::string::npos) {
    auto v = parse_number(text);
    if (!v) return std::nullopt;
    seconds = *v;
  } else {
    std::string minutes_text = text.substr(0, colon);
    if (minutes_text.find('.') != std::string::npos) return std::nullopt;
    auto minutes = parse_number(minutes_text);
    auto rest = parse_number(text.substr(colon + 1));
    // "1:02.5" gives 62.5 seconds, while "1:60", "1:" and ":30" are refused.
    if (!minutes || !rest || *rest >= 60) return std::nullopt;
    seconds = *minutes * 60 + *rest;
  }
  // Exactly the longest time is still accepted.
  if (seconds > kLongestTimeSeconds) {
    if (too_long) *too_long = true;
    return std::nullopt;
  }
  // Rounded to the nearest count, so that "0.5" is exactly half a second.
  return static_cast<platform::Counts>(std::llround(seconds * platform::kPitHz));
}

}  // namespace host
