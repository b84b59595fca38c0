#include "host/progress.h"
#include "platform/clock_text.h"

#include <cstdio>
#include <string>

namespace host {

ProgressLine::ProgressLine(bool enabled, std::optional<platform::Counts> end)
    : enabled_(enabled), end_(end), start_(std::chrono::steady_clock::now()), last_(start_) {}

void ProgressLine::update(platform::Counts now) {
  if (!enabled_) return;
  auto real = std::chrono::steady_clock::now();
  if (real - last_ < std::chrono::milliseconds(100)) return;
  last_ = real;
  double seconds = std::chrono::duration<double>(real - start_).count();
  double speed = seconds > 0 ? platform::counts_to_seconds(now) / seconds : 0;
  std::string line = "\r  rendering " + platform::clock_text(now, 1);
  if (end_ && *end_ > 0) {
    constexpr int kBar = 20;
    int filled = static_cast<int>(std::min<platform::Counts>(now, *end_) * kBar / *end_);
    line += " of " + platform::clock_text(*end_, 1) + " [" + std::string(static_cast<std::size_t>(filled), '#') +
            std::string(static_cast<std::size_t>(kBar - filled), '.') + "]";
  }
  // Within 79 columns, so that an 80-column terminal does not wrap the line
  // (each redraw would leave a line behind); the rest of the line is erased.
  char tail[48];
  std::snprintf(tail, sizeof tail, "  %.1fx real time\033[K", speed);
  line += tail;
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
  drawn_ = true;
}

void ProgressLine::finish() {
  if (!drawn_) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  drawn_ = false;
}

}  // namespace host
