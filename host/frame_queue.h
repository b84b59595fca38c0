#pragma once
// The frames a front end keeps so that the picture can follow the sound being
// heard, which lags the emulation by up to a few tenths of a second: a
// bounded queue, oldest first, whose copies are recycled. Not thread-safe: a
// caller that fills it on one thread and reads it on another holds a lock.
#include <cstddef>
#include <cstdint>
#include <deque>

#include "host/frame_copy.h"

namespace host {

class FrameQueue {
 public:
  // About half a second of retraces.
  static constexpr std::size_t kDefaultCapacity = 32;

  struct Entry {
    FrameCopy frame;
    std::uint64_t serial = 0;  // numbers every frame pushed in the queue's life, from 1
    bool changed = true;       // looks other than the frame pushed before it
  };

  explicit FrameQueue(std::size_t capacity = kDefaultCapacity) : capacity_(capacity) {}

  // A copy of `frame` at the end; when the queue is full the oldest goes.
  const Entry& push(const platform::Frame& frame);
  // Drops every frame (a seek); serials go on counting.
  void clear();
  bool empty() const { return entries_.empty(); }
  std::size_t size() const { return entries_.size(); }

  // The newest frame that had started by emulated time `t`, with the older
  // ones dropped; null when none has.
  Entry* newest_by(platform::Counts t);
  // The time of the first frame after the oldest one that looks other than
  // the one before it; -1 when none does (yet).
  double next_change() const;

 private:
  std::size_t capacity_;
  std::deque<Entry> entries_;
  std::deque<Entry> spare_;
  std::uint64_t serial_ = 0;
};

}  // namespace host
