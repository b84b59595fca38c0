/*
 * Ties the devices, the program's port accesses, interrupts and the host's scheduled actions to
 * one emulated clock, now_. Time moves through move_time_to: it brings the devices up to the new
 * moment, then runs the host actions that are due, then delivers interrupts, so a handler finds
 * the devices at the present time. advance_to and spin_wait step from event to event through it,
 * and the slow port paths use it to charge an access its cost. The newest machine is the current
 * one, and its port table is published in globals until it is destroyed.
 */
#include "platform/machine.h"

#include <algorithm>

#include "platform/bios.h"
#include "platform/console.h"
#include "platform/dos_services.h"
#include "platform/gf1.h"
#include "platform/keyboard.h"
#include "platform/pic.h"
#include "platform/pit.h"
#include "platform/vga.h"

namespace platform {

namespace detail {
Machine* g_current_machine = nullptr;
}  // namespace detail

namespace {
constexpr std::uint32_t kSilenceRate = gf1::kClockHz / gf1::kFewestVoices;  // the card's rate at 14 voices
}  // namespace

bool has_machine() { return detail::g_current_machine != nullptr; }

void install_bios_timer_handler(Machine& machine);  // bios.cpp

// The machine makes itself current before choose_port_entries, which publishes the port table only
// for the current machine. The devices are attached before DOS, the video mode, the timer handler
// and the timer's power-on are set up.
Machine::Machine(MachineConfig config) : config_(std::move(config)), memory_(kMemorySize) {
  slow_writes_ = config_.port_cost != 0;
  previous_ = detail::g_current_machine;
  detail::g_current_machine = this;
  choose_port_entries();

  pit_ = std::make_unique<Pit>(*this);
  pic_ = std::make_unique<Pic>();
  vga_ = std::make_unique<Vga>(*this);
  keyboard_ = std::make_unique<Keyboard>();
  console_ = std::make_unique<Console>(*vga_, config_.echo_console);
  attach(*pit_);
  attach(*pic_);
  attach(*vga_);
  if (config_.card) {
    gf1_ = std::make_unique<Gf1>(*this, config_.card_port);
    attach(*gf1_);
  }

  dos_ = std::make_unique<DosServices>(*this);
  dos_->power_on();
  vga_->set_mode(3);
  install_bios_timer_handler(*this);
  pit_->power_on();
}

// Restores the machine that was current at construction, so nested machines must be destroyed in
// reverse order.
Machine::~Machine() {
  detail::g_current_machine = previous_;
  if (previous_) {
    previous_->publish_port_entries();
  } else {
    detail::g_port_entries = nullptr;
    detail::g_slow_port_writes = false;
  }
}

// --- Time ---------------------------------------------------------------

namespace {
// The heap's order: its front is the earliest event, the first scheduled of
// those at the same time.
constexpr auto later = [](const auto& a, const auto& b) { return a.time != b.time ? a.time > b.time : a.seq > b.seq; };
}  // namespace

// A time already past is accepted: the action runs at the next movement of time.
void Machine::schedule(Counts t, std::function<void()> action) {
  // A heap, so that a run with thousands of scheduled events (a recording's
  // sync values) looks at only the earliest at each movement of time.
  scheduled_.push_back({t, schedule_seq_++, std::move(action)});
  std::push_heap(scheduled_.begin(), scheduled_.end(), later);
}

Counts Machine::next_event_time() {
  Counts next = kNever;
  for (Device* d : bus_.devices()) next = std::min(next, d->next_event(now_));
  // An overdue action counts as due now, so the result does not ask time to go back.
  if (!scheduled_.empty()) next = std::min(next, std::max(scheduled_.front().time, now_));
  return next;
}

void Machine::move_time_to(Counts t) {
  if (stop_requested_) throw MachineStopped{};
  bool past_deadline = t > deadline_;
  // Past the deadline, time still moves up to it and the devices catch up before the throw below;
  // host actions and interrupts due then are not run.
  if (past_deadline) t = std::max(deadline_, now_);
  if (pacer_ && t > now_) pacer_(t);
  if (t > now_) now_ = t;
  for (Device* d : bus_.devices()) d->advance(now_);
  if (!gf1_) run_silence(now_);
  if (past_deadline) throw MachineStopped{};

  // Host events due now, in the order they were scheduled.
  while (!scheduled_.empty() && scheduled_.front().time <= now_) {
    std::pop_heap(scheduled_.begin(), scheduled_.end(), later);
    // The action is taken off the heap before it runs, because it may schedule others and so
    // change the vector. One it schedules for now runs in this same loop.
    auto action = std::move(scheduled_.back().action);
    scheduled_.pop_back();
    action();
  }
  deliver_pending_interrupt();
}

void Machine::advance_to(Counts t) {
  // A request already waiting is delivered even when t is not ahead of now_.
  deliver_pending_interrupt();
  while (now_ < t) move_time_to(std::min(next_event_time(), t));
}

// One turn of a program's waiting loop. After delivering an interrupt it returns without moving
// time, so the program can test its condition again; otherwise it jumps to the next event, or one
// count on if there is none.
void Machine::spin_wait() {
  if (interrupt_flag_ && pic_->deliverable() >= 0) {
    deliver_pending_interrupt();
    return;
  }
  Counts next = next_event_time();
  if (next == kNever) next = now_ + 1;
  move_time_to(next);
}

void Machine::run_silence(Counts t) {
  if (!audio_sink_) return;
  // Counted from time zero rather than added up per call, so rounding does not build up. At t =
  // kPitHz, 44100 frames are due: 43 blocks of 1024, then 68.
  std::uint64_t due = static_cast<std::uint64_t>((static_cast<unsigned __int128>(t) * kSilenceRate) / kPitHz);
  static const std::int16_t zeros[2 * 1024] = {};
  while (silence_frames_ < due) {
    std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(due - silence_frames_, 1024));
    audio_sink_(zeros, n, 14);
    silence_frames_ += n;
  }
}

void Machine::set_audio_sink(AudioSink sink) {
  audio_sink_ = std::move(sink);
  // Silence for the time before the sink was set counts as already delivered, so a late sink gets
  // no backlog.
  silence_frames_ = static_cast<std::uint64_t>((static_cast<unsigned __int128>(now_) * kSilenceRate) / kPitHz);
  if (gf1_) gf1_->set_sink(audio_sink_);
}

// --- Interrupts -----------------------------------------------------------

void Machine::sti() {
  interrupt_flag_ = true;
  deliver_pending_interrupt();
}

void Machine::restore_flags(std::uint32_t flags) {
  // Bit 9 is the x86 interrupt flag. Setting it goes through sti(), which delivers a waiting
  // request before returning.
  if (flags & 0x200u)
    sti();
  else
    cli();
}

void Machine::deliver_pending_interrupt() {
  // call_handler puts the flag back after each handler, so requests are served one after another
  // until none is deliverable. IRQ 0 uses vector 8.
  while (interrupt_flag_) {
    int irq = pic_->deliverable();
    if (irq < 0) return;
    pic_->acknowledge(static_cast<unsigned>(irq));
    call_handler(vectors_[8 + irq]);
  }
}

// Handlers get offsets 16, 32 and so on, which leaves offset 0 free to mean no handler. A handler
// seen before gets its earlier pointer again.
FarPointer Machine::code_pointer(InterruptHandler handler) {
  for (std::size_t i = 0; i < code_.size(); ++i)
    if (code_[i] == handler) return {static_cast<std::uint32_t>((i + 1) * 16), kCodeSelector};
  code_.push_back(handler);
  return {static_cast<std::uint32_t>(code_.size() * 16), kCodeSelector};
}

void Machine::call_handler(FarPointer handler) {
  if (handler.selector != kCodeSelector || handler.offset == 0 || handler.offset % 16 != 0) return;
  // The reverse of code_pointer: offset 32 gives index 1.
  std::size_t index = handler.offset / 16 - 1;
  if (index >= code_.size()) return;
  bool saved = interrupt_flag_;
  interrupt_flag_ = false;
  ++delivering_depth_;
  try {
    code_[index]();
  } catch (...) {
    --delivering_depth_;
    interrupt_flag_ = saved;
    throw;
  }
  --delivering_depth_;
  interrupt_flag_ = saved;  // the interrupt return restores the flags
}

// --- Port bus -------------------------------------------------------------

std::uint8_t Machine::in8_slow(std::uint16_t port) {
  // The cost is charged before the read, so the device answers as of the later time.
  move_time_to(now_ + config_.port_cost);
  return bus_in8(port);
}

std::uint16_t Machine::in16_slow(std::uint16_t port) {
  move_time_to(now_ + config_.port_cost);
  return bus_in16(port);
}

void Machine::log_port_writes(bool on) {
  log_ports_ = on;
  slow_writes_ = config_.port_cost || log_ports_;
  choose_port_entries();
}

void Machine::choose_port_entries() {
  // The machine's accesses as port functions: each goes through the
  // machine's own path, which takes the slow way where it is due.
  static constexpr auto as_machine = [](void* machine) -> Machine& { return *static_cast<Machine*>(machine); };
  static constexpr PortFunctions kMachineAccesses = {
      [](void* m, std::uint16_t port) { return as_machine(m).in8(port); },
      [](void* m, std::uint16_t port) { return as_machine(m).in16(port); },
      [](void* m, std::uint16_t port, std::uint8_t value) { as_machine(m).out8(port, value); },
      [](void* m, std::uint16_t port, std::uint16_t value) { as_machine(m).out16(port, value); },
  };
  // slow_writes_ holds for a port cost as well as for the port log.
  if (slow_writes_ && machine_entries_.empty()) machine_entries_.assign(65536, PortEntry{this, &kMachineAccesses});
  port_entries_ = slow_writes_ ? machine_entries_.data() : bus_.entries();
  if (detail::g_current_machine == this) publish_port_entries();
}

void Machine::publish_port_entries() const {
  detail::g_port_entries = port_entries_;
  detail::g_slow_port_writes = slow_writes_;
}

void Machine::out8_slow(std::uint16_t port, std::uint8_t value) {
  if (config_.port_cost) move_time_to(now_ + config_.port_cost);
  // The logged time includes the access's own cost.
  if (log_ports_) port_log_.push_back({port, value, 8, now_});
  bus_out8(port, value);
}

void Machine::out16_slow(std::uint16_t port, std::uint16_t value) {
  if (config_.port_cost) move_time_to(now_ + config_.port_cost);
  if (log_ports_) port_log_.push_back({port, value, 16, now_});
  bus_out16(port, value);
}

// --- Program --------------------------------------------------------------

int Machine::run(void (*main_routine)()) {
  // Only ProgramExit becomes a status; other exceptions pass on to the caller.
  try {
    main_routine();
    return 0;
  } catch (const ProgramExit& e) {
    return e.status;
  }
}

}  // namespace platform
