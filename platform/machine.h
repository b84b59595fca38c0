#pragma once
// The one emulated PC: clock and event scheduling, the CPU's interrupt flag
// and interrupt delivery, the interrupt vector table, the port bus, memory,
// the devices and DOS's services. The host (or a test) creates it; the
// program reaches it only through the free functions of ports.h, cpu.h,
// dos.h, bios.h and memory.h.
#include <array>
#include <atomic>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/device.h"
#include "platform/far_pointer.h"
#include "platform/port_bus.h"
#include "platform/zeroed_memory.h"

namespace platform {

class Pit;
class Pic;
class Vga;
class Keyboard;
class Console;
class Gf1;
class DosServices;

struct PortWrite {
  std::uint16_t port;
  std::uint16_t value;
  std::uint8_t width;  // 8 or 16
  Counts time;
  bool operator==(const PortWrite&) const = default;
};

// Stereo 16-bit samples leave the machine through this sink, at the card's
// output rate of 617400 / voices samples per second (44100 with 14 voices).
using AudioSink = std::function<void(const std::int16_t* interleaved, std::size_t frames, unsigned voices)>;

struct MachineConfig {
  bool card = true;                  // an UltraSound in the machine
  std::uint16_t card_port = 0x240;   // its base port
  // The environment block's ULTRASND entry. Unset: "240,1,1,11,5" with the
  // card's port when there is a card, no entry without one. Empty string: no entry.
  std::optional<std::string> ultrasnd;
  std::vector<std::string> extra_environment;  // further NAME=value strings
  std::filesystem::path data_root = ".";       // DOS relative names resolve here
  // When set, DOS names that begin with the folder "data" resolve in this
  // folder instead (the user's --data DIR).
  std::optional<std::filesystem::path> data_dir;
  Counts port_cost = 0;                        // emulated time of one port access
  bool echo_console = true;                    // program text also to host stdout
};

// Program exit: unwinds the program's flow back to Machine::run.
struct ProgramExit {
  int status;
};

// Thrown out of the program's flow when the host stops the machine (deadline
// reached or stop requested).
struct MachineStopped {};

class Machine {
 public:
  explicit Machine(MachineConfig config = {});
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  const MachineConfig& config() const { return config_; }

  // --- Time -------------------------------------------------------------
  Counts now() const { return now_; }
  // The program's spin-wait hint: moves time to the next event of any device
  // (delivering a pending interrupt first, if one can be delivered).
  void spin_wait();
  // Runs every device up to `t`, delivering interrupts on the way.
  void advance_to(Counts t);
  // Moving time past `t` throws MachineStopped.
  void set_deadline(Counts t) { deadline_ = t; }
  // Called whenever time is about to move to a new moment; it may block (to
  // pace emulated time) or throw MachineStopped.
  void set_pacer(std::function<void(Counts)> pacer) { pacer_ = std::move(pacer); }
  // Thread-safe: the next movement of time throws MachineStopped.
  void request_stop() { stop_requested_ = true; }
  // Runs `action` on the machine's flow when time reaches `t` (host events
  // such as scripted key presses).
  void schedule(Counts t, std::function<void()> action);

  // --- CPU interrupt flag and interrupts --------------------------------
  bool interrupt_flag() const { return interrupt_flag_; }
  void cli() { interrupt_flag_ = false; }
  void sti();
  std::uint32_t save_flags() const { return interrupt_flag_ ? 0x200u : 0u; }
  void restore_flags(std::uint32_t flags);

  FarPointer vector(std::uint8_t n) const { return vectors_[n]; }
  void set_vector(std::uint8_t n, FarPointer handler) { vectors_[n] = handler; }
  // The far address at which host code can be installed as a handler.
  FarPointer code_pointer(InterruptHandler handler);
  // Calls a handler as the processor calls an interrupt handler: flags
  // pushed, interrupts disabled, flags restored by its interrupt return.
  void call_handler(FarPointer handler);

  // --- Port bus -----------------------------------------------------------
  // The machine's port accesses: each answered by the bus's port table, the
  // one the program's port functions read, so that every access reaches a
  // device through the same functions. A port cost or the port log takes
  // the slow path out of line, which moves time and logs before the same
  // table answers.
  std::uint8_t in8(std::uint16_t port) {
    if (config_.port_cost) [[unlikely]]
      return in8_slow(port);
    return bus_in8(port);
  }
  std::uint16_t in16(std::uint16_t port) {
    if (config_.port_cost) [[unlikely]]
      return in16_slow(port);
    return bus_in16(port);
  }
  void out8(std::uint16_t port, std::uint8_t value) {
    if (slow_writes_) [[unlikely]]
      return out8_slow(port, value);
    bus_out8(port, value);
  }
  void out16(std::uint16_t port, std::uint16_t value) {
    if (slow_writes_) [[unlikely]]
      return out16_slow(port, value);
    bus_out16(port, value);
  }
  void attach(Device& device) { bus_.attach(device); }

  void log_port_writes(bool on);
  const std::vector<PortWrite>& port_writes() const { return port_log_; }
  void clear_port_log() { port_log_.clear(); }

  // --- Memory ---------------------------------------------------------
  static constexpr std::uint32_t kMemorySize = 0x110000;
  std::uint8_t* linear(std::uint32_t address) { return &memory_[address]; }
  static constexpr std::uint16_t kCodeSelector = 0x0028;  // of code_pointer's far pointers

  // --- Devices --------------------------------------------------------
  Pit& pit() { return *pit_; }
  Pic& pic() { return *pic_; }
  Vga& vga() { return *vga_; }
  Keyboard& keyboard() { return *keyboard_; }
  Console& console() { return *console_; }
  Gf1* gf1() { return gf1_.get(); }  // null without a card
  DosServices& dos() { return *dos_; }

  // Audio leaves the card through this sink; without a card the machine
  // produces silence at 44100 Hz so that the stream still follows time.
  void set_audio_sink(AudioSink sink);

  // --- Program ----------------------------------------------------------
  // DOS program exit with a status.
  [[noreturn]] void exit(int status) { throw ProgramExit{status}; }
  // Runs a program's main routine to its end; its exit status (0 when it
  // returns). MachineStopped propagates to the caller.
  int run(void (*main_routine)());


 private:
  void move_time_to(Counts t);
  // An access as the bus's port table answers it.
  std::uint8_t bus_in8(std::uint16_t port) const {
    const PortEntry& e = bus_.entries()[port];
    return e.functions->in8(e.device, port);
  }
  std::uint16_t bus_in16(std::uint16_t port) const {
    const PortEntry& e = bus_.entries()[port];
    return e.functions->in16(e.device, port);
  }
  void bus_out8(std::uint16_t port, std::uint8_t value) const {
    const PortEntry& e = bus_.entries()[port];
    e.functions->out8(e.device, port, value);
  }
  void bus_out16(std::uint16_t port, std::uint16_t value) const {
    const PortEntry& e = bus_.entries()[port];
    e.functions->out16(e.device, port, value);
  }
  // Port accesses with a cost in emulated time (MachineConfig::port_cost) or
  // with the port log on.
  std::uint8_t in8_slow(std::uint16_t port);
  std::uint16_t in16_slow(std::uint16_t port);
  void out8_slow(std::uint16_t port, std::uint8_t value);
  void out16_slow(std::uint16_t port, std::uint16_t value);
  // The program's port functions' entries: the bus's, or with a port cost or
  // the port log on, the machine's own accesses above for every port.
  void choose_port_entries();
  // Makes this machine's entries the port functions' (it is the current one).
  void publish_port_entries() const;
  void deliver_pending_interrupt();
  Counts next_event_time();
  void run_silence(Counts t);

  MachineConfig config_;
  Counts now_ = 0;
  Counts deadline_ = kNever;
  std::function<void(Counts)> pacer_;
  std::atomic<bool> stop_requested_{false};
  struct Scheduled {
    Counts time;
    std::uint64_t seq;
    std::function<void()> action;
  };
  std::vector<Scheduled> scheduled_;  // a heap, the earliest (time, then seq) at its front
  std::uint64_t schedule_seq_ = 0;

  bool interrupt_flag_ = true;
  int delivering_depth_ = 0;
  std::array<FarPointer, 256> vectors_{};
  std::vector<InterruptHandler> code_;

  PortBus bus_;
  bool log_ports_ = false;
  // A port cost or the port log: port writes take the slow path.
  bool slow_writes_ = false;
  std::vector<PortWrite> port_log_;
  const PortEntry* port_entries_ = nullptr;  // the program's port functions' view of the bus
  std::vector<PortEntry> machine_entries_;  // every port to the machine's accesses, made when first needed

  ZeroedMemory memory_;

  std::unique_ptr<Pit> pit_;
  std::unique_ptr<Pic> pic_;
  std::unique_ptr<Vga> vga_;
  std::unique_ptr<Keyboard> keyboard_;
  std::unique_ptr<Console> console_;
  std::unique_ptr<Gf1> gf1_;
  std::unique_ptr<DosServices> dos_;

  AudioSink audio_sink_;
  std::uint64_t silence_frames_ = 0;  // frames of silence produced (no card)

  Machine* previous_ = nullptr;
};

namespace detail {
extern Machine* g_current_machine;
}  // namespace detail

// The current machine: the one most recently created and not yet destroyed.
inline Machine& machine() { return *detail::g_current_machine; }
bool has_machine();

}  // namespace platform
