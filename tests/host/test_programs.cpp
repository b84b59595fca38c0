/*
 * Programs that drive the emulated PC through its BIOS, DOS, ports and memory, together with the
 * formulas that predict what they show. They keep time by counting retraces, about 70 to the
 * emulated second. The drawing code and expected_picture share picture_pixel and picture_dac, so a
 * change to either formula moves both. Two globals link a program with its test: g_key_seen
 * reports back, and g_raised must be set before raise_signal_program starts.
 */
#include "tests/host/test_programs.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#include "platform/bios.h"
#include "platform/cpu.h"
#include "platform/dos.h"
#include "platform/memory.h"
#include "platform/ports.h"

namespace host_test {

namespace {
std::atomic<bool> g_key_seen{false};

// Bit 3 of port 0x3DA is set during vertical retrace. A retrace already under way is let pass
// first; otherwise two calls close together would count the same one twice.
void wait_retrace() {
  while (platform::inp(0x3DA) & 0x08) platform::cpu_spin_wait();
  while (!(platform::inp(0x3DA) & 0x08)) platform::cpu_spin_wait();
}

void load_dac() {
  // The index is set once, as the DAC moves on to the next entry after three data writes.
  platform::outp(0x3C8, 0);
  for (int i = 0; i < 256; ++i)
    for (int c = 0; c < 3; ++c) platform::outp(0x3C9, picture_dac(i, c));
}

void draw_picture(std::uint64_t k) {
  std::uint8_t* screen = platform::physical(platform::kFrameBufferAddress);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) screen[y * 320 + x] = picture_pixel(x, y, k);
}

const char kScrollText[] = "VOLVO - f\x94r en (s\x84ker) framtid!   ";
// Leaves out the terminating zero, so the scroller wraps from the last space straight to the V.
constexpr int kScrollLength = sizeof kScrollText - 1;
}  // namespace

std::uint8_t picture_pixel(int x, int y, std::uint64_t k) {
  // Blocks of 10 x 10 pixels, so that a scaled picture shows each in its middle unmixed.
  return static_cast<std::uint8_t>(x / 10 + (y / 10) * 7 + k);
}

// Components stay within the DAC's 6 bits: entry 200 gives 8, 40 and 13.
std::uint8_t picture_dac(int entry, int component) {
  switch (component) {
    case 0: return static_cast<std::uint8_t>(entry & 63);
    case 1: return static_cast<std::uint8_t>((entry * 5) & 63);
    default: return static_cast<std::uint8_t>(63 - (entry >> 2));
  }
}

host::RgbImage expected_picture(std::uint64_t k) {
  host::RgbImage image{320, 200, std::vector<std::uint8_t>(320 * 200 * 3)};
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x)
      for (int c = 0; c < 3; ++c)
        image.rgb[(static_cast<std::size_t>(y) * 320 + x) * 3 + c] =
            host::dac_to_8bit(picture_dac(picture_pixel(x, y, k), c));
  return image;
}

char scroller_char(int column, std::uint64_t step) {
  return kScrollText[(step + static_cast<std::uint64_t>(column)) % kScrollLength];
}

void pictures_then_scroller() {
  platform::bios_set_video_mode(0x13);
  load_dac();
  for (int k = 1; k <= kPictureFrames; ++k) {
    wait_retrace();
    draw_picture(static_cast<std::uint64_t>(k));
    platform::dos_key_waiting();  // a key test in mode 13h, as the show's last scenes make
  }
  platform::bios_set_video_mode(3);
  std::uint8_t* cells = platform::physical(platform::kTextBufferAddress);
  for (std::uint64_t step = 0; !platform::dos_key_waiting(); ++step) {
    wait_retrace();
    // Text cells are character and attribute pairs; writing the even bytes leaves the colours
    // alone.
    for (int c = 0; c < 80; ++c) cells[2 * c] = static_cast<std::uint8_t>(scroller_char(c, step));
  }
  platform::bios_set_video_mode(3);
  platform::dos_printf("bye\n");
  platform::dos_exit(kPicturesExitStatus);
}

void picture_until_key() {
  platform::bios_set_video_mode(0x13);
  load_dac();
  draw_picture(1);
  while (!platform::dos_key_waiting()) wait_retrace();
  g_key_seen = true;
  platform::bios_set_video_mode(3);
  platform::dos_printf("key\n");
}

void picture_each_second() {
  platform::bios_set_video_mode(0x13);
  load_dac();
  for (int k = 1; k <= kSecondPictures; ++k) {
    draw_picture(static_cast<std::uint64_t>(k));
    for (int i = 0; i < 70; ++i) wait_retrace();
  }
  platform::dos_exit(0);
}

bool key_seen() { return g_key_seen; }
void reset_key_seen() { g_key_seen = false; }

void fatal_after_half_a_second() {
  for (int i = 0; i < 35; ++i) wait_retrace();
  platform::bios_set_video_mode(3);
  platform::dos_printf("fatal\n");
  platform::dos_exit(1);
}

namespace {
RaisedSignal g_raised;
}

void set_raised_signal(const RaisedSignal& how) { g_raised = how; }

void raise_signal_program() {
  platform::bios_set_video_mode(0x13);
  for (int i = 0; i < g_raised.retraces; ++i) wait_retrace();
  // std::raise returns after a handler has run, so the program carries on from here unless the
  // signal ended the process.
  std::raise(g_raised.signal);
  if (g_raised.end_there) return;
  while (true) wait_retrace();
}

void slow_message_without_line_end() {
  auto retraces_taking_real_time = [] {
    // 14 retraces are a fifth of an emulated second, and 14 sleeps of 15 ms take at least 210 ms
    // of real time.
    for (int i = 0; i < 14; ++i) {
      wait_retrace();
      std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
  };
  retraces_taking_real_time();
  platform::dos_printf("%s", kOpenLineMessage);
  retraces_taking_real_time();
  platform::dos_exit(1);
}

}  // namespace host_test
