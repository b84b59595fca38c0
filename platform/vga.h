#pragma once
// The VGA: the mode 13h frame buffer and the colour text cells (both in the
// machine's memory), the DAC with its index and red-green-blue sequencing,
// and input status register 1 with the vertical retrace timed from the clock.
#include <array>
#include <cstdint>
#include <functional>

#include "platform/device.h"

namespace platform {

class Machine;

// What the display shows at a retrace start.
struct Frame {
  Counts time;               // emulated time of the retrace start
  std::uint64_t number;      // retrace number, 1 for the first
  std::uint8_t mode;         // 0x13 or 3
  const std::uint8_t* pixels;  // mode 13h: 64000 palette indices
  const std::uint8_t* text;    // mode 3: 80 x 25 cells of character, attribute
  const std::uint8_t* dac;     // 256 x (red, green, blue), 6 bits each
  std::uint8_t cursor_row, cursor_column;
};
using FrameSink = std::function<void(const Frame&)>;

class Vga final : public Device {
 public:
  static constexpr std::uint16_t kDacReadIndex = 0x3C7;
  static constexpr std::uint16_t kDacWriteIndex = 0x3C8;
  static constexpr std::uint16_t kDacData = 0x3C9;
  static constexpr std::uint16_t kInputStatus1 = 0x3DA;
  static constexpr std::uint8_t kRetraceBit = 0x08;

  static constexpr int kWidth = 320, kHeight = 200;
  static constexpr int kTextColumns = 80, kTextRows = 25;

  // Frame timing: 800 dots per line at 25.175 MHz, 449 lines per frame
  // (70.086 Hz), the vertical retrace 2 lines long. In units of 1/251750 of
  // a PIT count, so that retrace times are exact integers without drift.
  static constexpr std::uint64_t kTimeUnitsPerCount = 251750;
  static constexpr std::uint64_t kFrameUnits = 1193182ull * 3592;     // 449 * 800 dots
  static constexpr std::uint64_t kRetraceUnits = 1193182ull * 16;   // 2 * 800 dots

  explicit Vga(Machine& machine);

  std::vector<std::uint16_t> ports() const override;
  std::uint8_t in8(std::uint16_t port) override;
  void out8(std::uint16_t port, std::uint8_t value) override;
  // The DAC data port answered by functions of its own: a palette is 768
  // writes to it, and a fade 64 palettes.
  PortEntry port_entry(std::uint16_t port) override;
  Counts next_event(Counts now) override;
  void advance(Counts now) override;

  // The BIOS mode set: clears the screen memory, loads the default palette.
  void set_mode(std::uint8_t mode);
  std::uint8_t mode() const { return mode_; }

  std::uint8_t* frame_buffer();
  std::uint8_t* text_cells();
  const std::array<std::uint8_t, 768>& dac() const { return dac_; }
  std::array<std::uint8_t, 768>& dac() { return dac_; }

  // Retrace n (n >= 1) starts at retrace_start(n) and is active until retrace_end(n).
  static Counts retrace_start(std::uint64_t n);
  static Counts retrace_end(std::uint64_t n);
  static bool in_retrace(Counts t);
  // Number of retrace starts at or before t.
  static std::uint64_t retraces_until(Counts t);

  void set_frame_sink(FrameSink sink) { sink_ = std::move(sink); }
  // The frame as it stands now (for snapshots between retraces).
  Frame current_frame(Counts now);

  std::uint8_t cursor_row = 0, cursor_column = 0;

 private:
  std::uint8_t dac_read();
  void dac_write(std::uint8_t value);
  void dac_write_string(const std::uint8_t* values, std::size_t count);

  Machine& machine_;
  std::uint8_t mode_ = 3;
  std::array<std::uint8_t, 768> dac_{};
  std::uint16_t write_index_ = 0;  // entry * 3 + component
  std::uint16_t read_index_ = 0;
  std::uint64_t frames_emitted_ = 0;
  bool status_read_ = false;  // the program has read the input status register
  FrameSink sink_;
};

// The BIOS default palettes: the 256-colour one of mode 13h and the 64
// EGA-compatible colours of text mode.
std::array<std::uint8_t, 768> default_palette_256();
std::array<std::uint8_t, 768> default_palette_text();

}  // namespace platform
