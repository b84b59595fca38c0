/*
 * Keeps a frame's bytes beyond the memory it points into and lends them back as a frame; the mode
 * picks the one buffer that is filled and compared.
 */
#include "host/frame_copy.h"

#include <algorithm>
#include <cstring>

namespace host {

FrameCopy FrameCopy::of(const platform::Frame& frame) {
  FrameCopy copy;
  copy.store(frame);
  return copy;
}

void FrameCopy::store(const platform::Frame& frame) {
  time = frame.time;
  number = frame.number;
  mode = frame.mode;
  cursor_row = frame.cursor_row;
  cursor_column = frame.cursor_column;
  // The other buffer keeps what an earlier store left, so after a mode change both pointers from
  // view() can be non-null: go by the mode.
  if (mode == 0x13)
    pixels.assign(frame.pixels, frame.pixels + kPixelBytes);
  else
    text.assign(frame.text, frame.text + kTextBytes);
  std::copy(frame.dac, frame.dac + dac.size(), dac.begin());
}

platform::Frame FrameCopy::view() const {
  return platform::Frame{time,
                         number,
                         mode,
                         pixels.empty() ? nullptr : pixels.data(),
                         text.empty() ? nullptr : text.data(),
                         dac.data(),
                         cursor_row,
                         cursor_column};
}

bool FrameCopy::same_content(const platform::Frame& frame) const {
  if (frame.mode != mode) return false;
  // The size test makes a copy never stored into differ from every frame, and keeps memcmp off an
  // empty buffer.
  if (mode == 0x13) return pixels.size() == kPixelBytes && std::memcmp(pixels.data(), frame.pixels, kPixelBytes) == 0;
  return text.size() == kTextBytes && std::memcmp(text.data(), frame.text, kTextBytes) == 0;
}

bool FrameCopy::same_picture(const platform::Frame& frame) const {
  return mode == 0x13 && same_content(frame) && std::equal(dac.begin(), dac.end(), frame.dac);
}

}  // namespace host
