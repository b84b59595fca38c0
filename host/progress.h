#pragma once
// A one-line progress display on a terminal (standard error, only when it is
// one): emulated time rendered, the speed against real time, and a bar when
// the run's end is known.
#include <chrono>
#include <optional>
#include <string>

#include "platform/clock.h"

namespace host {

class ProgressLine {
 public:
  // `enabled` false: prints nothing (not a terminal, or not wanted).
  ProgressLine(bool enabled, std::optional<platform::Counts> end);
  // At most ten redraws per second of real time.
  void update(platform::Counts now);
  // Clears the line.
  void finish();

 private:
  bool enabled_;
  std::optional<platform::Counts> end_;
  std::chrono::steady_clock::time_point start_, last_;
  bool drawn_ = false;
};

}  // namespace host
