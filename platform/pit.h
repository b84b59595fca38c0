#pragma once
// 8253/8254 programmable interval timer, channel 0 (ports 0x40 and 0x43),
// wired to IRQ 0. The program uses it in mode 2 (rate generator): a count L
// written after the mode command starts counting at once, and the terminal
// count falls every L input clocks from then on.
#include <cstdint>

#include "platform/device.h"

namespace platform {

class Machine;

class Pit final : public Device {
 public:
  static constexpr std::uint16_t kChannel0 = 0x40;
  static constexpr std::uint16_t kModeCommand = 0x43;

  explicit Pit(Machine& machine);

  std::vector<std::uint16_t> ports() const override { return {kChannel0, kModeCommand}; }
  std::uint8_t in8(std::uint16_t port) override;
  void out8(std::uint16_t port, std::uint8_t value) override;
  Counts next_event(Counts now) override;
  void advance(Counts now) override;

  // Starts channel 0 as the BIOS does at power on: mode 2, count 65536.
  void power_on();

  // The reload value in use (1..65536), and whether the channel is counting.
  std::uint32_t reload() const { return reload_; }
  bool counting() const { return counting_; }
  std::uint8_t mode() const { return mode_; }
  // The current count (1..reload; 65536 reads back as 0 through the ports).
  std::uint32_t current_count(Counts now) const;
  // Time of the next terminal count after `now`, or kNever.
  Counts next_terminal_count(Counts now) const;

 private:
  enum class Access : std::uint8_t { latch = 0, low = 1, high = 2, low_high = 3 };

  Machine& machine_;
  std::uint8_t mode_ = 2;
  Access access_ = Access::low_high;
  bool counting_ = false;
  Counts start_ = 0;              // time the running count was loaded
  std::uint32_t reload_ = 65536;  // running count
  std::uint32_t pending_reload_ = 0;  // count written without a mode command, used at the next reload
  bool write_high_next_ = false;
  std::uint8_t low_written_ = 0;
  bool latched_ = false;
  std::uint16_t latch_value_ = 0;
  bool read_high_next_ = false;
  Counts last_terminal_ = 0;  // last terminal count already signalled
};

}  // namespace platform
