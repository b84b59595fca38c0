/*
 * Shares a first-in, first-out queue of keys between the host's threads and the program's flow,
 * each method holding the one mutex for its whole body.
 */
#include "platform/keyboard.h"

namespace platform {

void Keyboard::press(Key key) {
  std::lock_guard lock(mutex_);
  queue_.push_back(key);
}

bool Keyboard::key_waiting() const {
  std::lock_guard lock(mutex_);
  return !queue_.empty();
}

bool Keyboard::take(Key& key) {
  std::lock_guard lock(mutex_);
  if (queue_.empty()) return false;
  key = queue_.front();
  queue_.pop_front();
  return true;
}

std::size_t Keyboard::waiting() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

}  // namespace platform
