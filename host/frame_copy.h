#pragma once
// A screen frame of the emulated VGA copied out of the machine's memory, so
// that it outlives the frame sink's call (the frames a window or a page keeps
// for the sound being heard, the screen a run ends on, a contact sheet's
// scenes). platform::Frame points into the VGA; this owns its bytes.
#include <array>
#include <cstdint>
#include <vector>

#include "platform/vga.h"

namespace host {

struct FrameCopy {
  platform::Counts time = 0;
  std::uint64_t number = 0;
  std::uint8_t mode = 0x13, cursor_row = 0, cursor_column = 0;
  std::vector<std::uint8_t> pixels;  // mode 13h: 320 x 200 palette indices
  std::vector<std::uint8_t> text;    // text mode: 80 x 25 cells of character, attribute
  std::array<std::uint8_t, 768> dac{};

  static constexpr std::size_t kPixelBytes = static_cast<std::size_t>(platform::Vga::kWidth) * platform::Vga::kHeight;
  static constexpr std::size_t kTextBytes =
      static_cast<std::size_t>(platform::Vga::kTextColumns) * platform::Vga::kTextRows * 2;

  static FrameCopy of(const platform::Frame& frame);
  // Copies `frame` in, reusing the buffers: the mode's own screen (pixels in
  // mode 13h, text cells otherwise) and the DAC.
  void store(const platform::Frame& frame);
  // The copy as a frame (for host::frame_image), valid while the copy is.
  platform::Frame view() const;
  // Same mode and the same pixels or text cells (the colours may differ).
  bool same_content(const platform::Frame& frame) const;
  // A mode 13h frame with the same pixels and DAC as this mode 13h copy: the
  // same picture, whatever the moment (a text screen blinks with time, so no
  // text frame is the same picture).
  bool same_picture(const platform::Frame& frame) const;
};

}  // namespace host
