/*
 * Passes frames from push to newest_by in time order, moving dropped entries to a spare list whose
 * buffers serve later pushes.
 */
#include "host/frame_queue.h"

namespace host {

const FrameQueue::Entry& FrameQueue::push(const platform::Frame& frame) {
  // Compared before the oldest entry goes: with a capacity of 1 that is also the last one pushed.
  const bool changed = entries_.empty() || !entries_.back().frame.same_picture(frame);
  if (entries_.size() >= capacity_) {
    spare_.push_back(std::move(entries_.front()));
    entries_.pop_front();
  }
  Entry slot;
  if (!spare_.empty()) {
    slot = std::move(spare_.front());
    spare_.pop_front();
  }
  slot.changed = changed;
  slot.frame.store(frame);
  slot.serial = ++serial_;
  entries_.push_back(std::move(slot));
  return entries_.back();
}

void FrameQueue::clear() {
  for (Entry& entry : entries_) spare_.push_back(std::move(entry));
  entries_.clear();
}

FrameQueue::Entry* FrameQueue::newest_by(platform::Counts t) {
  auto newest = entries_.end();
  // Stops at the first later frame, so times must not decrease: with 10, 20, 30 and t = 25, 10 is
  // dropped and 20 returned; t = 5 drops nothing.
  for (auto it = entries_.begin(); it != entries_.end() && it->frame.time <= t; ++it) newest = it;
  if (newest == entries_.end()) return nullptr;
  while (entries_.begin() != newest) {
    spare_.push_back(std::move(entries_.front()));
    entries_.pop_front();
  }
  return &entries_.front();
}

double FrameQueue::next_change() const {
  if (entries_.empty()) return -1;
  for (auto it = entries_.begin() + 1; it != entries_.end(); ++it)
    if (it->changed) return static_cast<double>(it->frame.time);
  return -1;
}

}  // namespace host
