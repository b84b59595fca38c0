#include "platform/clock_text.h"

#include <string>

namespace platform {

std::string clock_text(Counts t, unsigned decimals) {
  // Whole seconds and the part of a second apart, so that no product of the
  // time overflows: the fraction's digits are those of floor(t * 10^d / Hz).
  const Counts seconds = t / kPitHz;
  const Counts rest = t % kPitHz;
  std::string text = std::to_string(seconds / 60) + ":";
  const Counts in_minute = seconds % 60;
  if (in_minute < 10) text += '0';
  text += std::to_string(in_minute);
  if (decimals == 0) return text;
  Counts scale = 1;
  for (unsigned i = 0; i < decimals; ++i) scale *= 10;
  const std::string fraction = std::to_string(rest * scale / kPitHz);
  return text + "." + std::string(decimals - fraction.size(), '0') + fraction;
}

}  // namespace platform
