// A looping voice's points laid out straight: one period written from card
// memory, then copied after itself until the run's points are there.
#include "platform/gf1_loop_layout.h"

#include <algorithm>
#include <cstring>

#include "platform/gf1_mixer.h"
#include "platform/gf1_registers.h"

namespace platform::gf1_loop_layout {

namespace {

// The byte address of 16-bit point a: the point address counts words within
// one 256 KiB bank (bits 18..19 select the bank).
std::uint32_t word_address(std::uint32_t a) { return (a & 0xC0000u) | ((a & 0x1FFFFu) << 1); }

}  // namespace

bool lays_out(const Gf1Voice& v, const std::uint8_t* memory) {
  const std::uint32_t first = v.start >> 9;
  const std::uint32_t after = v.end >> 9;  // the point after the loop's last
  const bool data16 = v.control & gf1::VoiceControl::data16;
  if (data16 && (first >> 17) != (after >> 17)) return false;
  if (v.control & gf1::VoiceControl::bidirectional) return true;
  if (data16) return std::memcmp(memory + word_address(first), memory + word_address(after), 2) == 0;
  return memory[first] == memory[after];
}

namespace {

// The layout in points of type Point (one for 8-bit data, two bytes for 16-bit).
template <typename Point>
void lay_out_points(const std::uint8_t* loop_bytes, std::uint32_t length, std::uint32_t period, std::uint32_t points,
                    std::uint8_t* layout_bytes) {
  constexpr std::uint32_t kWidth = sizeof(Point);
  // One period: the pass up (with the end's point, where a bidirectional
  // loop turns), then for a bidirectional loop the pass down.
  std::uint32_t made = std::min(points, length + 1);
  std::memcpy(layout_bytes, loop_bytes, made * kWidth);
  const std::uint32_t first_period = std::min(points, period);
  for (; made < first_period; ++made) {
    Point p;
    std::memcpy(&p, loop_bytes + (period - made) * kWidth, kWidth);
    std::memcpy(layout_bytes + made * kWidth, &p, kWidth);
  }
  made = std::min(made, period);
  // Then whole periods after it, doubling.
  while (made < points) {
    const std::uint32_t copy = std::min(made, points - made);
    std::memcpy(layout_bytes + made * kWidth, layout_bytes, copy * kWidth);
    made += copy;
  }
}

}  // namespace

void lay_out(const Gf1Voice& v, const std::uint8_t* memory, std::uint32_t points, std::uint8_t* layout) {
  const std::uint32_t first = v.start >> 9;
  if (v.control & gf1::VoiceControl::data16)
    lay_out_points<std::uint16_t>(memory + word_address(first), v.loop_length(), v.layout_period(), points, layout);
  else
    lay_out_points<std::uint8_t>(memory + first, v.loop_length(), v.layout_period(), points, layout);
}

const std::uint8_t* Layouts::points_of(const Gf1Voice& v, const std::uint8_t* memory, std::uint32_t points,
                                       std::uint64_t memory_writes) {
  const std::uint8_t form = v.control & (gf1::VoiceControl::data16 | gf1::VoiceControl::bidirectional);
  Layout* layout = nullptr;
  for (Layout& each : layouts_)
    if (each.made && each.start == v.start && each.end == v.end && each.form == form) layout = &each;
  if (layout && layout->memory_writes == memory_writes && layout->made >= points) return layout->bytes.data();
  if (!layout) {
    layout = &layouts_[next_];
    next_ = (next_ + 1) % layouts_.size();
    layout->start = v.start;
    layout->end = v.end;
    layout->form = form;
    layout->made = 0;
  }
  // Twice the points laid out before, so that a loop whose runs reach
  // further is laid out again only a few times.
  if (layout->memory_writes == memory_writes) points = std::max(points, std::min(2 * layout->made, kMostPoints));
  if (layout->bytes.empty()) layout->bytes.resize(2 * kMostPoints + gf1_mixer::kReadSlack);
  lay_out(v, memory, points, layout->bytes.data());
  layout->made = points;
  layout->memory_writes = memory_writes;
  return layout->bytes.data();
}

}  // namespace platform::gf1_loop_layout
