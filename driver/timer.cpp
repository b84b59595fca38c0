// The timer interrupt scheduler. PIT channel 0 is reprogrammed at every
// interrupt so that interrupts fall exactly on the player's ticks (a tick
// longer than the longest slice is split into several slices), the previous
// handler keeps being called once per 65536 counts, and each tick runs the
// voice output stage and then the sequencer with interrupts enabled.
#include "driver/timer.h"

#include <algorithm>

#include "gus/voice_output.h"
#include "platform/cpu.h"
#include "platform/dos.h"
#include "platform/ports.h"
#include "player/player_state.h"
#include "player/sequencer.h"

namespace driver {

namespace {
constexpr std::uint16_t kPitChannel0 = 0x40;
constexpr std::uint16_t kPitModeCommand = 0x43;
constexpr std::uint8_t kChannel0Mode2LowHigh = 0x34;  // channel 0, low then high byte, mode 2, binary
constexpr std::uint16_t kPicCommand = 0x20;
constexpr std::uint8_t kEndOfInterrupt = 0x20;
constexpr std::uint8_t kTimerInterrupt = 8;

TickObserver tick_observer = nullptr;

// Mode command, then the count low byte first; 65536 goes out as 0, 0.
void pit_start_slice(std::uint32_t count) {
  platform::outp(kPitModeCommand, kChannel0Mode2LowHigh);
  platform::outp(kPitChannel0, static_cast<std::uint8_t>(count & 0xFF));
  platform::outp(kPitChannel0, static_cast<std::uint8_t>((count >> 8) & 0xFF));
}
}  // namespace

void timer_set_tick_observer(TickObserver observer) { tick_observer = observer; }

void timer_install() {
  auto& ps = player::player_state;
  ps.data_selector = platform::dos_data_selector();
  ps.period_remaining = 0;
  ps.chain_counter = 0;
  ps.tick_busy = 0;
  ps.slice_length = 65536;
  // Offset so that the clock reads 0 at the second tick, when the first row
  // reaches the card.
  ps.clock_base = 0xFFFF0000u - ps.timer_period;
  ps.old_timer_vector = platform::dos_get_vector(kTimerInterrupt);
  platform::dos_set_vector(kTimerInterrupt, platform::dos_code_pointer(timer_interrupt));
  pit_start_slice(65536);
}

void timer_restore() {
  auto& ps = player::player_state;
  platform::dos_set_vector(kTimerInterrupt, ps.old_timer_vector);
  pit_start_slice(65536);
}

void timer_interrupt() {
  auto& ps = player::player_state;

  // Time keeping for the slice that has just ended.
  std::uint32_t ended = ps.slice_length;
  ps.clock_base += ended;
  ps.chain_counter += ended;

  // The previous handler is due once 65536 counts have gathered; with slices
  // of at most 65536 clearing bits 16..23 takes exactly 65536 off.
  if (ps.chain_counter & 0x00FF0000u) {
    ps.chain_counter &= ~0x00FF0000u;
    platform::cpu_call_interrupt_handler(ps.old_timer_vector);
  }

  platform::outp(kPicCommand, kEndOfInterrupt);

  // The next slice, with the period and the longest slice as they are now.
  const std::uint32_t longest = ps.max_slice;
  const std::uint32_t period = ps.timer_period;
  if (ps.period_remaining > longest)
    ps.period_remaining -= longest;
  else
    ps.period_remaining = period;
  ps.slice_length = std::min(ps.period_remaining, longest);
  pit_start_slice(ps.slice_length);

  if (ps.period_remaining != period) return;  // a slice inside a long tick
  if (ps.tick_busy) return;                   // the previous tick still runs: this one is dropped

  // The tick work. It runs with interrupts enabled; a nested interrupt does
  // the time keeping above and drops its tick because tick_busy is set. (The
  // private stack needs no switch here: the work runs on the host's stack.)
  ps.tick_busy = 1;
  if (tick_observer) tick_observer(false);
  platform::cpu_enable_interrupts();
  gus::voice_output();
  player::sequencer_tick();
  if (tick_observer) tick_observer(true);
  platform::cpu_disable_interrupts();
  ps.tick_busy = 0;
}

}  // namespace driver
