/*
 * Derives channel 0's count and terminal counts from the machine clock instead of stepping a
 * counter. Port writes set the start time and the reload value, from which reads and event times
 * are computed. Advancing then visits the terminal counts up to the given time in order, raises
 * IRQ 0 for each and remembers the last one, so that none is signalled twice.
 */
#include "platform/pit.h"

#include <algorithm>

#include "platform/machine.h"
#include "platform/pic.h"

namespace platform {

Pit::Pit(Machine& machine) : machine_(machine) {}

void Pit::power_on() {
  mode_ = 2;
  access_ = Access::low_high;
  reload_ = 65536;
  start_ = machine_.now();
  last_terminal_ = start_;
  counting_ = true;
}

std::uint32_t Pit::current_count(Counts now) const {
  if (!counting_) return reload_;
  // Runs from reload_ down to 1, never 0: with reload_ 100, 250 counts after the start leave 100 -
  // 50 = 50, and 300 counts after it read 100 again.
  Counts elapsed = (now - start_) % reload_;
  return static_cast<std::uint32_t>(reload_ - elapsed);
}

Counts Pit::next_terminal_count(Counts now) const {
  if (!counting_) return kNever;
  Counts from = std::max(now, last_terminal_);
  // The + 1 makes the result strictly later than `from`: start 0, reload 100 and time 200 give k =
  // 3, so 300.
  Counts k = (from - start_) / reload_ + 1;
  return start_ + k * reload_;
}

Counts Pit::next_event(Counts now) { return next_terminal_count(now); }

void Pit::advance(Counts now) {
  while (counting_) {
    Counts tc = next_terminal_count(last_terminal_);
    if (tc > now) break;
    last_terminal_ = tc;
    // In mode 2 a count written without a mode command is taken at the reload.
    if (pending_reload_) {
      // The new period is measured from this terminal count, so the loop's next pass already uses
      // the new length.
      start_ = tc;
      reload_ = pending_reload_;
      pending_reload_ = 0;
    }
    machine_.pic().raise(0);
  }
}

std::uint8_t Pit::in8(std::uint16_t port) {
  if (port != kChannel0) return 0xFF;
  std::uint16_t value;
  if (latched_) {
    value = latch_value_;
  } else {
    value = static_cast<std::uint16_t>(current_count(machine_.now()));  // 65536 reads as 0
  }
  std::uint8_t byte;
  switch (access_) {
    case Access::low:
      byte = static_cast<std::uint8_t>(value);
      latched_ = false;
      break;
    case Access::high:
      byte = static_cast<std::uint8_t>(value >> 8);
      latched_ = false;
      break;
    default:
      byte = read_high_next_ ? static_cast<std::uint8_t>(value >> 8) : static_cast<std::uint8_t>(value);
      // The latch holds until the high byte is out, so both halves come from one moment.
      if (read_high_next_) latched_ = false;
      read_high_next_ = !read_high_next_;
      break;
  }
  return byte;
}

void Pit::out8(std::uint16_t port, std::uint8_t value) {
  if (port == kModeCommand) {
    if ((value >> 6) != 0) return;  // only channel 0 is wired to anything here
    auto access = static_cast<Access>((value >> 4) & 3);
    if (access == Access::latch) {
      if (!latched_) {
        latched_ = true;
        latch_value_ = static_cast<std::uint16_t>(current_count(machine_.now()));
        read_high_next_ = false;
      }
      return;
    }
    // A mode command stops the channel until its count has been written.
    access_ = access;
    mode_ = static_cast<std::uint8_t>((value >> 1) & 7);
    // Mode values 6 and 7 are aliases of 2 and 3.
    if (mode_ > 5) mode_ = static_cast<std::uint8_t>(mode_ - 4);
    counting_ = false;
    pending_reload_ = 0;
    write_high_next_ = false;
    read_high_next_ = false;
    latched_ = false;
    return;
  }
  if (port != kChannel0) return;

  std::uint32_t count;
  switch (access_) {
    case Access::low:
      count = value;
      break;
    case Access::high:
      count = static_cast<std::uint32_t>(value) << 8;
      break;
    default:
      if (!write_high_next_) {
        low_written_ = value;
        write_high_next_ = true;
        return;
      }
      write_high_next_ = false;
      count = low_written_ | (static_cast<std::uint32_t>(value) << 8);
      break;
  }
  // Zero stands for the full 65536. This also keeps the divisions by reload_ off zero and leaves 0
  // free to mean no pending count.
  if (count == 0) count = 65536;
  if (!counting_) {
    // Counting starts from the moment the count is complete.
    reload_ = count;
    start_ = machine_.now();
    last_terminal_ = start_;
    counting_ = true;
  } else {
    pending_reload_ = count;
  }
}

}  // namespace platform
