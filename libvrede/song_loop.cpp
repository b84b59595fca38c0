#include "libvrede/song_loop.h"

#include <algorithm>
#include <cstring>

#include "player/mxm_format.h"

namespace vrede {

namespace {

std::uint32_t channels_of(const player::PlayerState& ps) { return std::min<std::uint32_t>(ps.header.channel_count, 32); }

// Whether the jump that the row just read left pending is a pattern loop's:
// a channel's E6x counted a pass and sent the sequencer back to its start
// row within the same order (on its last pass it clears the counter and
// sends it nowhere). A later channel's jump in the same row overrides it
// unless it goes to the same place.
bool loop_jump_pending(const player::PlayerState& ps) {
  if (ps.next_order != static_cast<std::int32_t>(ps.order)) return false;
  for (std::uint32_t c = 0; c < channels_of(ps); ++c) {
    const player::ChannelState& ch = ps.channels[c];
    if (ch.effect == player::effect::pattern_loop && ch.loop_count != 0 && ch.loop_row == ps.next_row) return true;
  }
  return false;
}

}  // namespace

bool watch_song_loop(SongLoopWatch& watch, const player::PlayerState& ps) {
  // Rows are read on a row's first tick only; a pattern delay repeats a row
  // without reading it.
  if (!ps.first_tick) return false;
  const std::uint64_t key = static_cast<std::uint64_t>(ps.order) << 32 | ps.row;

  // Arriving by a pattern loop's jump starts a repetition of its body; the
  // rows that follow in order belong to it until the sequencer jumps or
  // changes order for another reason.
  const bool advance = watch.started && !watch.jump && ps.order == watch.order && ps.row == watch.row + 1;
  watch.replaying = watch.started && (watch.loop_jump || (advance && watch.replaying));
  const bool again = watch.started && !watch.replaying && watch.played.count(key) != 0;
  watch.started = true;
  watch.order = ps.order;
  watch.row = ps.row;
  watch.jump = ps.next_order != -1;
  watch.loop_jump = loop_jump_pending(ps);
  if (again) {
    ++watch.loops;
    watch.played.clear();
  }
  watch.played.insert(key);
  return again;
}

bool SongFlowState::operator==(const SongFlowState& o) const {
  return order == o.order && row == o.row && next_order == o.next_order && next_row == o.next_row &&
         timer_period == o.timer_period && speed == o.speed && channels == o.channels &&
         std::memcmp(loop_count, o.loop_count, channels) == 0 && std::memcmp(loop_row, o.loop_row, channels) == 0;
}

std::size_t SongFlowHash::operator()(const SongFlowState& s) const {
  std::uint64_t h = 1469598103934665603ull;
  auto mix = [&](std::uint64_t v) { h = (h ^ v) * 1099511628211ull; };
  mix(s.order), mix(s.row), mix(static_cast<std::uint32_t>(s.next_order)), mix(s.next_row);
  mix(s.timer_period), mix(s.speed);
  for (unsigned c = 0; c < s.channels; ++c) mix(static_cast<std::uint64_t>(s.loop_count[c]) << 8 | s.loop_row[c]);
  return static_cast<std::size_t>(h);
}

bool watch_song_cycle(SongCycleWatch& watch, const player::PlayerState& ps) {
  if (!ps.first_tick) return false;
  const bool advance = watch.started && !watch.jump && ps.order == watch.order && ps.row == watch.row + 1;
  watch.started = true;
  watch.order = ps.order;
  watch.row = ps.row;
  watch.jump = ps.next_order != -1;
  if (advance) return false;
  SongFlowState s;
  s.order = ps.order;
  s.row = ps.row;
  s.next_order = ps.next_order;
  s.next_row = ps.next_row;
  s.timer_period = ps.timer_period;
  s.speed = ps.speed;
  s.channels = static_cast<std::uint8_t>(channels_of(ps));
  for (unsigned c = 0; c < s.channels; ++c) {
    s.loop_count[c] = ps.channels[c].loop_count;
    s.loop_row[c] = ps.channels[c].loop_row;
  }
  if (watch.seen.insert(s).second) return false;
  ++watch.repeats;
  watch.seen.clear();
  watch.seen.insert(s);
  return true;
}

}  // namespace vrede
