#pragma once
// The keyboard buffer: key presses queued by the host (from any thread);
// the program only tests whether one is waiting.
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

namespace platform {

struct Key {
  std::uint8_t scan_code = 0x39;  // space bar by default
  std::uint8_t ascii = ' ';
};

class Keyboard {
 public:
  void press(Key key);
  // The program's keyboard test (DOS function 0Bh).
  bool key_waiting() const;
  // Called on the machine's flow at every keyboard test of the program, before
  // it is answered (the host uses it to see the closing scroller start).
  void set_test_observer(std::function<void()> observer) { observer_ = std::move(observer); }
  void notify_test() const {
    if (observer_) observer_();
  }
  // Takes the oldest key (the program never does; the host may).
  bool take(Key& key);
  std::size_t waiting() const;

 private:
  mutable std::mutex mutex_;
  std::deque<Key> queue_;
  std::function<void()> observer_;
};

}  // namespace platform
