#include "host/playback_clock.h"

#include <algorithm>

namespace host {

void PlaybackClock::took(std::uint64_t taken, Instant when) {
  const auto block = static_cast<std::uint64_t>(block_);
  // At a take the device starts on the block before the one just taken; the
  // clock never goes back (a short take after a gap).
  std::uint64_t start = taken > 2 * block ? taken - 2 * block : 0;
  start_ = std::max(heard(when), start);
  taken_ = taken;
  taken_at_ = when;
}

std::uint64_t PlaybackClock::heard(Instant now) const {
  if (paused_) return start_;
  const auto block = static_cast<std::uint64_t>(block_);
  auto since = std::chrono::duration_cast<std::chrono::microseconds>(now - taken_at_).count();
  std::uint64_t ran = since <= 0 ? 0 : static_cast<std::uint64_t>(since) * static_cast<std::uint64_t>(rate_) / 1000000;
  std::uint64_t limit = std::max(start_, taken_ > block ? taken_ - block : 0);
  return std::min(start_ + std::min(ran, block), limit);
}

void PlaybackClock::pause(Instant now) {
  if (paused_) return;
  start_ = heard(now);
  paused_ = true;
}

void PlaybackClock::resume(Instant now) {
  if (!paused_) return;
  paused_ = false;
  taken_at_ = now;
}

void PlaybackClock::restart(std::uint64_t taken) {
  start_ = taken_ = taken;
}

}  // namespace host
