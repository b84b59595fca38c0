// The emulated PC on its own: PIT terminal counts and interrupt times,
// interrupt flag and nesting, retrace timing, the DAC, the environment.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/bios.h"
#include "platform/console.h"
#include "platform/cpu.h"
#include "platform/dos.h"
#include "platform/dos_services.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/pic.h"
#include "platform/pit.h"
#include "platform/ports.h"
#include "platform/vga.h"
#include "tests/support/temp_folder.h"

using namespace platform;

namespace {

MachineConfig no_card() {
  MachineConfig c;
  c.card = false;
  c.echo_console = false;
  return c;
}

std::vector<Counts> g_interrupt_times;
std::vector<std::uint32_t> g_next_counts;  // counts to program at successive interrupts
std::size_t g_next = 0;

void program_pit(std::uint32_t count) {
  outp(0x43, 0x34);
  outp(0x40, static_cast<std::uint8_t>(count));
  outp(0x40, static_cast<std::uint8_t>(count >> 8));
}

// Records the time and programs the next count of the sequence.
void recording_handler() {
  g_interrupt_times.push_back(machine().now());
  outp(0x20, 0x20);
  if (g_next < g_next_counts.size()) program_pit(g_next_counts[g_next++]);
}

}  // namespace

TEST(Pit, InterruptsFallAtTheProgrammedCounts) {
  Machine m(no_card());
  g_interrupt_times.clear();
  g_next_counts = {1000, 65536, 7};
  g_next = 0;
  m.set_vector(8, m.code_pointer(recording_handler));
  program_pit(500);  // at time 0
  m.advance_to(500 + 1000 + 65536 + 7 + 7 + 3);
  // 500, then 1000, 65536 and 7 after each, then 7 again (mode 2 keeps reloading).
  std::vector<Counts> expected = {500, 1500, 67036, 67043, 67050};
  EXPECT_EQ(g_interrupt_times, expected);
}

TEST(Pit, PowerOnRateCountsTheBiosTick) {
  Machine m(no_card());
  m.advance_to(65536 * 10 + 5);
  EXPECT_EQ(bios_timer_ticks(), 10u);
  EXPECT_EQ(m.pic().in_service(), 0);  // the BIOS handler ends each interrupt
}

TEST(Pit, LatchAndReadBack) {
  Machine m(no_card());
  program_pit(1000);
  m.advance_to(250);
  outp(0x43, 0x00);  // latch channel 0
  m.advance_to(280);
  outp(0x43, 0x00);  // a second latch before the value is read changes nothing
  m.advance_to(300);  // the latched value holds while the counter runs on
  std::uint8_t lo = inp(0x40), hi = inp(0x40);
  EXPECT_EQ(lo | (hi << 8), 750);
  // Without a latch the live count is read.
  lo = inp(0x40);
  hi = inp(0x40);
  EXPECT_EQ(lo | (hi << 8), 700);
  program_pit(65536);
  lo = inp(0x40);
  hi = inp(0x40);
  EXPECT_EQ(lo | (hi << 8), 0);  // a full count of 65536 reads as 0
}

namespace {
int g_calls = 0;
void counting_handler() {
  ++g_calls;
  outp(0x20, 0x20);
}
}  // namespace

TEST(Interrupts, HeldWhileTheFlagIsClearAndDeliveredWhenSet) {
  Machine m(no_card());
  g_calls = 0;
  m.set_vector(8, m.code_pointer(counting_handler));
  program_pit(100);
  cpu_disable_interrupts();
  m.advance_to(450);  // four terminal counts pass; the request stays pending, once
  EXPECT_EQ(g_calls, 0);
  EXPECT_EQ(m.pic().requests() & 1, 1);
  cpu_enable_interrupts();
  EXPECT_EQ(g_calls, 1);
  m.advance_to(500);
  EXPECT_EQ(g_calls, 2);
}

namespace {
std::vector<std::string> g_trace;
int g_depth = 0;
// A handler that ends the interrupt, enables interrupts and then waits long
// enough for the next interrupt to arrive inside it.
void nesting_handler() {
  ++g_depth;
  g_trace.push_back("enter " + std::to_string(g_depth) + " at " + std::to_string(machine().now()));
  outp(0x20, 0x20);
  if (g_depth == 1) {
    cpu_enable_interrupts();
    Counts until = machine().now() + 50;  // the spin-wait hint jumps to the next interrupt
    while (machine().now() < until) cpu_spin_wait();
    cpu_disable_interrupts();
  }
  g_trace.push_back("leave " + std::to_string(g_depth));
  --g_depth;
}
}  // namespace

TEST(Interrupts, NestedInsideAHandlerThatEnabledThem) {
  Machine m(no_card());
  g_trace.clear();
  g_depth = 0;
  m.set_vector(8, m.code_pointer(nesting_handler));
  program_pit(100);
  m.advance_to(101);
  std::vector<std::string> expected = {"enter 1 at 100", "enter 2 at 200", "leave 2", "leave 1"};
  EXPECT_EQ(g_trace, expected);
  EXPECT_TRUE(m.interrupt_flag());  // the interrupt return restored it
}

TEST(Interrupts, HandlerRunsWithTheFlagClearedAndChainsLikeAnInterrupt) {
  Machine m(no_card());
  static bool flag_inside = true;
  static FarPointer bios;
  bios = m.vector(8);
  m.set_vector(8, m.code_pointer([] {
    flag_inside = machine().interrupt_flag();
    cpu_call_interrupt_handler(bios);  // the BIOS handler counts and ends the interrupt
  }));
  m.advance_to(65536);
  EXPECT_FALSE(flag_inside);
  EXPECT_EQ(bios_timer_ticks(), 1u);
  EXPECT_TRUE(m.interrupt_flag());
}

TEST(Vga, RetraceEdgesAt70HzWithoutDrift) {
  // 449 lines of 800 dots at 25.175 MHz, counted in PIT input clocks.
  const double frame_counts = 1193182.0 * 449 * 800 / 25175000.0;
  for (std::uint64_t n : {1ull, 2ull, 70ull, 1000ull, 70086ull * 60, 70086ull * 3600}) {
    double exact = n * frame_counts;
    EXPECT_NEAR(static_cast<double>(Vga::retrace_start(n)), exact, 1.0) << n;
    EXPECT_EQ(Vga::retraces_until(Vga::retrace_start(n)), n);
    EXPECT_EQ(Vga::retraces_until(Vga::retrace_start(n) - 1), n - 1);
    Counts length = Vga::retrace_end(n) - Vga::retrace_start(n);
    EXPECT_GE(length, 75u);  // two lines
    EXPECT_LE(length, 76u);
  }
}

TEST(Vga, StatusRegisterShowsTheRetraceAndFramesAreHandedOut) {
  Machine m(no_card());
  std::vector<Counts> frames;
  m.vga().set_frame_sink([&](const Frame& f) { frames.push_back(f.time); });
  // Poll as a program does: wait for the end of a retrace, then its start.
  std::vector<Counts> starts;
  for (int i = 0; i < 3; ++i) {
    while (inp(0x3DA) & 0x08) cpu_spin_wait();
    while (!(inp(0x3DA) & 0x08)) cpu_spin_wait();
    starts.push_back(m.now());
  }
  std::vector<Counts> expected = {Vga::retrace_start(1), Vga::retrace_start(2), Vga::retrace_start(3)};
  EXPECT_EQ(starts, expected);
  EXPECT_EQ(frames, expected);
}

// Without a front end taking frames, a spin-wait passes over the retrace
// edges until the program first reads the status register; from then on a
// wait for the retrace ends on it exactly as with frames handed out.
TEST(Vga, RetraceEdgesStopASpinWaitOnceTheStatusRegisterIsRead) {
  Machine m(no_card());
  outp(0x43, 0x34);  // PIT channel 0 ticking every 50000 counts
  outp(0x40, 0x50);
  outp(0x40, 0xC3);
  cpu_disable_interrupts();
  cpu_spin_wait();
  EXPECT_EQ(m.now(), 50000u);  // the PIT's terminal count; the retrace at 17025 passed over
  std::vector<Counts> starts;
  for (int i = 0; i < 3; ++i) {
    while (inp(0x3DA) & 0x08) cpu_spin_wait();
    while (!(inp(0x3DA) & 0x08)) cpu_spin_wait();
    starts.push_back(m.now());
  }
  std::vector<Counts> expected = {Vga::retrace_start(3), Vga::retrace_start(4), Vga::retrace_start(5)};
  EXPECT_EQ(starts, expected);
}

// The retrace times are exact at any time: worked in 64 bits while they fit
// and in 128 past that, with the same values on both sides of the change.
TEST(Vga, RetraceTimesAreExactOnBothSidesOfWhere64BitsEnd) {
  using u128 = unsigned __int128;
  const std::uint64_t last_n = (~std::uint64_t{0} - Vga::kRetraceUnits) / Vga::kFrameUnits;
  const Counts last_t = ~std::uint64_t{0} / Vga::kTimeUnitsPerCount;
  for (std::uint64_t n : {std::uint64_t{1}, std::uint64_t{10000}, last_n - 1, last_n, last_n + 1, last_n + 2}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(Vga::retrace_start(n), static_cast<Counts>(u128{n} * Vga::kFrameUnits / Vga::kTimeUnitsPerCount));
    EXPECT_EQ(Vga::retrace_end(n),
              static_cast<Counts>((u128{n} * Vga::kFrameUnits + Vga::kRetraceUnits) / Vga::kTimeUnitsPerCount));
  }
  for (Counts t : {Counts{0}, Counts{1193182}, last_t - 1, last_t, last_t + 1, last_t + 2}) {
    SCOPED_TRACE(t);
    const std::uint64_t n = Vga::retraces_until(t);
    EXPECT_LE(Vga::retrace_start(n), t);
    EXPECT_GT(Vga::retrace_start(n + 1), t);
  }
}

TEST(Vga, DacTakesRedGreenBlueAndMovesOnByItself) {
  Machine m(no_card());
  outp(0x3C8, 254);
  for (std::uint8_t v : {1, 2, 3, 4, 5, 6, 7}) outp(0x3C9, v);  // entries 254, 255, then 0
  const auto& dac = m.vga().dac();
  EXPECT_EQ(dac[254 * 3 + 0], 1);
  EXPECT_EQ(dac[254 * 3 + 2], 3);
  EXPECT_EQ(dac[255 * 3 + 0], 4);
  EXPECT_EQ(dac[255 * 3 + 2], 6);
  EXPECT_EQ(dac[0], 7);
  outp(0x3C7, 255);
  EXPECT_EQ(inp(0x3C9), 4);
  EXPECT_EQ(inp(0x3C9), 5);
}

TEST(Vga, ModeSetClearsTheScreenAndLoadsTheDefaultPalette) {
  Machine m(no_card());
  bios_set_video_mode(0x13);
  EXPECT_EQ(m.vga().mode(), 0x13);
  m.vga().frame_buffer()[100] = 5;
  outp(0x3C8, 0);
  outp(0x3C9, 63);
  bios_set_video_mode(0x13);
  EXPECT_EQ(m.vga().frame_buffer()[100], 0);
  auto defaults = default_palette_256();
  EXPECT_TRUE(std::equal(defaults.begin(), defaults.end(), m.vga().dac().begin()));
  EXPECT_EQ(defaults[15 * 3], 63);  // white
  bios_set_video_mode(3);
  EXPECT_EQ(m.vga().text_cells()[0], 0x20);
  EXPECT_EQ(m.vga().text_cells()[1], 0x07);
}

TEST(Dos, EnvironmentBlockCanBeWalkedThroughThePrefix) {
  MachineConfig c = no_card();
  c.ultrasnd = "220,1,1,11,5";
  c.extra_environment = {"BLASTER=A220"};
  Machine m(c);
  const std::uint8_t* psp = dos_selector_memory(dos_psp_selector());
  std::uint16_t env_selector = static_cast<std::uint16_t>(psp[0x2C] | (psp[0x2D] << 8));
  const char* env = reinterpret_cast<const char*>(dos_selector_memory(env_selector));
  std::vector<std::string> strings;
  while (*env) {
    strings.emplace_back(env);
    env += strings.back().size() + 1;
  }
  ASSERT_GE(strings.size(), 2u);
  EXPECT_NE(std::find(strings.begin(), strings.end(), "ULTRASND=220,1,1,11,5"), strings.end());
  EXPECT_EQ(strings.back(), "BLASTER=A220");
}

TEST(Dos, DefaultEnvironmentNamesTheCardOnlyWhenThereIsOne) {
  auto has_ultrasnd = [] {
    const char* env = reinterpret_cast<const char*>(dos_selector_memory(DosServices::kEnvSelector));
    for (; *env; env += std::string(env).size() + 1)
      if (std::string(env).rfind("ULTRASND=", 0) == 0) return std::string(env);
    return std::string();
  };
  {
    Machine m(no_card());
    EXPECT_EQ(has_ultrasnd(), "");
  }
  {
    MachineConfig c;
    c.echo_console = false;
    Machine m(c);
    EXPECT_EQ(has_ultrasnd(), "ULTRASND=240,1,1,11,5");
  }
}

TEST(Dos, ConsoleGoesOntoTheTextScreenAtTheCursor) {
  Machine m(no_card());
  dos_printf("Loading mod.\n");
  dos_printf("x%d", 7);
  EXPECT_EQ(m.console().output(), "Loading mod.\nx7");
  const std::uint8_t* cells = m.vga().text_cells();
  EXPECT_EQ(cells[0], 'L');
  EXPECT_EQ(cells[2 * 11], '.');
  EXPECT_EQ(cells[2 * 80], 'x');
  EXPECT_EQ(cells[2 * 81], '7');
  EXPECT_EQ(cells[2 * 81 + 1], 0x07);
}

TEST(Dos, KeyboardTestLeavesTheKeyWaiting) {
  Machine m(no_card());
  EXPECT_FALSE(dos_key_waiting());
  m.schedule(1000, [&] { m.keyboard().press({}); });
  m.advance_to(2000);
  EXPECT_TRUE(dos_key_waiting());
  EXPECT_TRUE(dos_key_waiting());
  EXPECT_EQ(m.keyboard().waiting(), 1u);
}

TEST(Dos, ExitUnwindsWithTheStatus) {
  Machine m(no_card());
  EXPECT_EQ(m.run([] { dos_exit(3); }), 3);
  EXPECT_EQ(m.run([] {}), 0);
}

TEST(Dos, FileNamesMapOntoTheHostIgnoringCase) {
  namespace fs = std::filesystem;
  const test_support::TempFolder folder("vrede-names");
  const fs::path& root = folder.path();
  fs::create_directories(root / "Data");
  { std::FILE* f = std::fopen((root / "Data" / "VREDE.MXM").c_str(), "wb"); std::fputs("x", f); std::fclose(f); }
  MachineConfig c = no_card();
  c.data_root = root;
  Machine m(c);
  std::FILE* f = dos_fopen("data\\vrede.mxm", "rb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_EQ(dos_fopen("data\\missing.pcx", "rb"), nullptr);

  MachineConfig d = no_card();
  d.data_dir = root / "Data";  // the user's --data folder stands for "data"
  Machine m2(d);
  f = dos_fopen("DATA\\Vrede.mxm", "rb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
}

// Files read again come from memory; what the program reads must still be
// what the disk holds at each open, seeks and reads past the end included.
TEST(Dos, FilesReadAgainShowWhatTheDiskHoldsAtEachOpen) {
  namespace fs = std::filesystem;
  const test_support::TempFolder folder("vrede-files");
  const fs::path& root = folder.path();
  fs::create_directories(root / "data");
  const fs::path file = root / "data" / "pic.pcx";
  auto write = [&](const std::string& text) {
    std::FILE* f = std::fopen(file.c_str(), "wb");
    std::fputs(text.c_str(), f);
    std::fclose(f);
  };
  auto read_all = [] {
    std::FILE* f = dos_fopen("data\\pic.pcx", "rb");
    if (!f) return std::string("(none)");
    std::string text;
    for (int c; (c = std::fgetc(f)) != EOF;) text += static_cast<char>(c);
    std::fclose(f);
    return text;
  };
  MachineConfig c = no_card();
  c.data_root = root;
  Machine m(c);
  write("first contents");
  EXPECT_EQ(read_all(), "first contents");
  EXPECT_EQ(read_all(), "first contents");

  std::FILE* f = dos_fopen("data\\pic.pcx", "rb");
  ASSERT_NE(f, nullptr);
  char tail[8] = {};
  ASSERT_EQ(std::fseek(f, -8, SEEK_END), 0);
  EXPECT_EQ(std::fread(tail, 1, sizeof tail, f), 8u);
  EXPECT_EQ(std::string(tail, 8), "contents");
  EXPECT_EQ(std::fread(tail, 1, 1, f), 0u);
  EXPECT_TRUE(std::feof(f));
  EXPECT_NE(std::fseek(f, -100, SEEK_SET), 0);
  ASSERT_EQ(std::fseek(f, 2, SEEK_SET), 0);
  ASSERT_EQ(std::fseek(f, -1, SEEK_CUR), 0);
  EXPECT_EQ(std::ftell(f), 1);
  EXPECT_EQ(std::fgetc(f), 'i');

  // Changed while a stream of the old contents is open: that stream keeps
  // them, the next open sees the new ones.
  write("second, longer contents");
  EXPECT_EQ(read_all(), "second, longer contents");
  EXPECT_EQ(std::fgetc(f), 'r');
  std::fclose(f);
  // Rewritten at the same size: its modification time tells.
  const auto written = fs::last_write_time(file);
  write("second, LONGER contents");
  fs::last_write_time(file, written + std::chrono::seconds(2));
  EXPECT_EQ(read_all(), "second, LONGER contents");
  // Each contents has a version of its own, kept while the file is unchanged.
  auto version_of = [] {
    std::uint64_t version = 0;
    if (std::FILE* g = dos_fopen_read("data\\pic.pcx", version)) std::fclose(g);
    return version;
  };
  const std::uint64_t version = version_of();
  EXPECT_NE(version, 0u);
  EXPECT_EQ(version_of(), version);
  // Rewritten at the same size with its modification time put back: where
  // files are watched, the change is seen all the same.
  if (m.dos().file_cache().watching()) {
    const auto longer = fs::last_write_time(file);
    write("second, longer CONTENTS");
    fs::last_write_time(file, longer);
    EXPECT_EQ(read_all(), "second, longer CONTENTS");
    EXPECT_NE(version_of(), version);
  }
  // Replaced by a file renamed over it, as editors save.
  {
    std::FILE* g = std::fopen((root / "data" / "new.tmp").c_str(), "wb");
    std::fputs("renamed over", g);
    std::fclose(g);
  }
  fs::rename(root / "data" / "new.tmp", file);
  EXPECT_EQ(read_all(), "renamed over");
  // An empty file is served too, twice (the second time from memory), and reads nothing.
  write("");
  EXPECT_EQ(read_all(), "");
  EXPECT_EQ(read_all(), "");
  fs::remove(file);
  EXPECT_EQ(read_all(), "(none)");
  // The name found as spelled, then its file gone and one of another case
  // there instead: the name finds that one.
  write("spelled");
  EXPECT_EQ(read_all(), "spelled");
  fs::remove(file);
  { std::FILE* g = std::fopen((root / "data" / "PIC.PCX").c_str(), "wb"); std::fputs("upper case", g); std::fclose(g); }
  EXPECT_EQ(read_all(), "upper case");
}

TEST(Machine, DeadlineStopsTheProgramFlow) {
  Machine m(no_card());
  m.set_deadline(10000);
  EXPECT_THROW(m.run([] {
    for (;;) cpu_spin_wait();
  }), MachineStopped);
  EXPECT_EQ(m.now(), 10000u);
}

TEST(Machine, PortWriteLogRecordsOrderAndTime) {
  Machine m(no_card());
  m.log_port_writes(true);
  outp(0x3C8, 1);
  m.advance_to(42);
  outpw(0x3C8, 0x0203);
  std::vector<PortWrite> expected = {{0x3C8, 1, 8, 0}, {0x3C8, 0x0203, 16, 42}};
  EXPECT_EQ(m.port_writes(), expected);
}

TEST(Machine, PortCostMovesTimeWhenSet) {
  MachineConfig c = no_card();
  c.port_cost = 1;
  Machine m(c);
  inp(0x3DA);
  inp(0x3DA);
  EXPECT_EQ(m.now(), 2u);
}

// A device that answers its ports with their low byte and keeps what was
// written to them.
class ProbeDevice : public Device {
 public:
  explicit ProbeDevice(std::vector<std::uint16_t> ports) : ports_(std::move(ports)) {}
  std::vector<std::uint16_t> ports() const override { return ports_; }
  std::uint8_t in8(std::uint16_t port) override { return static_cast<std::uint8_t>(port); }
  void out8(std::uint16_t port, std::uint8_t value) override { written.push_back({port, value, 8, 0}); }
  std::vector<PortWrite> written;

 private:
  std::vector<std::uint16_t> ports_;
};

TEST(Machine, PortsReachTheDeviceThatListsThemAndOthersReadAsAnOpenBus) {
  Machine m(no_card());
  // 0x300 and 0x301 are free; 0x21 is the interrupt controller's and stays so.
  ProbeDevice probe({0x300, 0x301, 0x21});
  m.attach(probe);
  EXPECT_EQ(inp(0x300), 0x00);
  EXPECT_EQ(inpw(0x300), 0x0100);  // two byte reads of the same device, low byte first
  outp(0x301, 7);
  outp(0x21, 0xFE);
  EXPECT_EQ(probe.written, (std::vector<PortWrite>{{0x301, 7, 8, 0}}));
  EXPECT_EQ(m.pic().mask(), 0xFE);
  EXPECT_EQ(inp(0x302), 0xFF);
  EXPECT_EQ(inpw(0x302), 0xFFFF);
}

// The request that may interrupt: the lowest unmasked line requested, held
// off by a line in service at its priority or above.
TEST(Machine, InterruptControllerDeliversTheHighestPriorityThatMayInterrupt) {
  struct Case {
    std::vector<unsigned> in_service, requests;
    std::uint8_t mask;
    int expected;
  };
  const Case cases[] = {
      {{}, {}, 0x00, -1},           {{}, {3, 5}, 0x00, 3},       {{}, {3, 5}, 0x08, 5},
      {{}, {0, 7}, 0xFF, -1},       {{2}, {5}, 0x00, -1},        {{5}, {2}, 0x00, 2},
      {{5}, {5}, 0x00, -1},         {{7}, {}, 0x00, -1},         {{4}, {1, 6}, 0x02, -1},
  };
  for (const Case& c : cases) {
    Pic pic;
    for (unsigned irq : c.in_service) {
      pic.raise(irq);
      pic.acknowledge(irq);
    }
    for (unsigned irq : c.requests) pic.raise(irq);
    pic.out8(Pic::kData, c.mask);
    EXPECT_EQ(pic.deliverable(), c.expected) << "mask " << int{c.mask};
  }
}

// An end of interrupt ends the line of highest priority in service, and
// only that one: nested handlers end one by one, innermost first.
TEST(Machine, EndOfInterruptEndsTheHighestPriorityInService) {
  Pic pic;
  for (unsigned irq : {5u, 3u, 1u}) {
    pic.raise(irq);
    pic.acknowledge(irq);
  }
  std::vector<unsigned> left;
  for (int i = 0; i < 4; ++i) {
    pic.out8(Pic::kCommand, 0x20);
    left.push_back(pic.in_service());
  }
  EXPECT_EQ(left, (std::vector<unsigned>{0x28, 0x20, 0x00, 0x00}));
}

// A port looked up once makes the same accesses as inp, outp and outpw: to
// the device, through the port log when it is on, with the port cost when
// set, and to the open bus where no device decodes the port.
TEST(Machine, PortLookedUpOnceAccessesAsThePortFunctionsDo) {
  MachineConfig c = no_card();
  c.port_cost = 3;
  for (bool costly : {false, true}) {
    Machine m(costly ? c : no_card());
    ProbeDevice probe({0x300, 0x301});
    m.attach(probe);
    const OutPort port(0x300);
    port.out8(7);
    port.out16(0x0102);
    m.log_port_writes(true);
    port.out8(9);
    const OutPort open_bus(0x302);
    open_bus.out8(1);
    open_bus.out16(2);
    EXPECT_EQ(InPort(0x301).in8(), 0x01);
    EXPECT_EQ(InPort(0x302).in8(), 0xFF);
    const Counts t = costly ? 3 : 0;
    EXPECT_EQ(probe.written, (std::vector<PortWrite>{{0x300, 7, 8, 0}, {0x300, 2, 8, 0}, {0x301, 1, 8, 0}, {0x300, 9, 8, 0}}));
    EXPECT_EQ(m.port_writes(), (std::vector<PortWrite>{{0x300, 9, 8, 3 * t}, {0x302, 1, 8, 4 * t}, {0x302, 2, 16, 5 * t}}));
    EXPECT_EQ(m.now(), 7 * t);
  }
}

// A string output makes the writes of as many outp: into the DAC (which
// takes it at once, wrapping past its last entry) and into a device that
// takes it byte by byte, with the port log off and on (each write logged).
TEST(Machine, AStringOutputMakesTheWritesOfAsManyOutp) {
  std::vector<std::uint8_t> values(800);
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<std::uint8_t>(i * 37);
  for (bool logged : {false, true}) {
    SCOPED_TRACE(logged);
    auto run = [&](bool string) {
      Machine m(no_card());
      ProbeDevice probe({0x300});
      m.attach(probe);
      m.log_port_writes(logged);
      outp(0x3C8, 250);
      if (string) {
        outsb(0x3C9, values.data(), values.size());
        outsb(0x300, values.data(), 5);
      } else {
        for (std::uint8_t v : values) outp(0x3C9, v);
        for (std::size_t i = 0; i < 5; ++i) outp(0x300, values[i]);
      }
      outp(0x3C9, 99);  // where the DAC's index went on to
      return std::tuple{m.vga().dac(), probe.written, m.port_writes()};
    };
    const auto by_string = run(true);
    EXPECT_EQ(by_string, run(false));
    EXPECT_EQ(std::get<2>(by_string).size(), logged ? 807u : 0u);
  }
}

// The port functions reach the machine made last, and the one before it
// again once that one is gone, with its port log as it was set meanwhile.
TEST(Machine, PortsReachTheCurrentMachine) {
  Machine outer(no_card());
  outp(0x21, 0xF0);
  {
    Machine inner(no_card());
    outer.log_port_writes(true);
    outp(0x21, 0x0F);
    EXPECT_EQ(inner.pic().mask(), 0x0F);
    EXPECT_EQ(outer.pic().mask(), 0xF0);
    EXPECT_TRUE(outer.port_writes().empty());
  }
  outp(0x21, 0x3C);
  EXPECT_EQ(outer.pic().mask(), 0x3C);
  EXPECT_EQ(inp(0x21), 0x3C);
  EXPECT_EQ(outer.port_writes(), (std::vector<PortWrite>{{0x21, 0x3C, 8, 0}}));
}
