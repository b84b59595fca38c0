#pragma once
// A looping voice's points laid out straight (see Gf1Voice::in_straight_loop),
// so that a run through many passes of a short loop mixes as one run.
#include <array>
#include <cstdint>
#include <vector>

#include "platform/gf1_voice.h"

namespace platform::gf1_loop_layout {

// Whether the voice's loop (in_straight_loop holds) lays out exactly: its
// points within one bank (16-bit data), and, for a loop that is not
// bidirectional, the point after its end the same as its first, as the
// interpolation in the pass's last point reads the point after the end.
bool lays_out(const Gf1Voice& v, const std::uint8_t* memory);

// Writes the first `points` points of the layout of the voice's loop
// (lays_out holds) to `layout`, in the form card memory holds points: 8-bit
// ones a byte each, 16-bit ones as words from byte 0 (the start of a bank).
void lay_out(const Gf1Voice& v, const std::uint8_t* memory, std::uint32_t points, std::uint8_t* layout);

// The layouts of the last few loops played, each laid out again only where
// card memory has been written since or more of its points are asked for:
// a voice plays the same loop in every run of a note.
class Layouts {
 public:
  // The most points of a layout.
  static constexpr std::uint32_t kMostPoints = 1u << 15;

  // The first `points` points (at most kMostPoints) of the layout of the
  // voice's loop (lays_out holds), with kReadSlack bytes of the mixer's
  // slack after them. `memory_writes` counts the writes to card memory.
  const std::uint8_t* points_of(const Gf1Voice& v, const std::uint8_t* memory, std::uint32_t points,
                                std::uint64_t memory_writes);

 private:
  struct Layout {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    std::uint8_t form = 0;  // the voice control's 16-bit and bidirectional bits
    std::uint32_t made = 0;  // points laid out, 0 for none
    std::uint64_t memory_writes = 0;
    std::vector<std::uint8_t> bytes;
  };
  std::array<Layout, 4> layouts_;
  unsigned next_ = 0;  // the one to lay out a new loop in
};

}  // namespace platform::gf1_loop_layout
