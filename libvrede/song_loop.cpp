#include "libvrede/song_loop.h"

namespace vrede {

namespace {
// A pattern loop jumps back within its order and leaves the counter of the
// channel that holds it running (the counter is cleared on the loop's last
// pass, which does not jump).
bool pattern_loop_running(const player::PlayerState& ps) {
  for (std::uint32_t c = 0; c < ps.header.channel_count && c < 32; ++c)
    if (ps.channels[c].loop_count != 0) return true;
  return false;
}
}  // namespace

bool watch_song_loop(SongLoopWatch& watch, const player::PlayerState& ps) {
  // Rows are read on a row's first tick only; a pattern delay repeats a row
  // without reading it.
  if (!ps.first_tick) return false;
  const std::uint32_t order = ps.order, row = ps.row;
  const std::uint64_t key = static_cast<std::uint64_t>(order) << 32 | row;

  // A move back within the same order is a pattern loop while a loop counter
  // runs; the rows it repeats are not the song coming round again.
  if (!watch.started || order != watch.order)
    watch.replaying = false;
  else if (row <= watch.row)
    watch.replaying = pattern_loop_running(ps);

  const bool again = watch.started && !watch.replaying && watch.played.count(key) != 0;
  watch.started = true;
  watch.order = order;
  watch.row = row;
  if (again) {
    ++watch.loops;
    watch.played.clear();
  }
  watch.played.insert(key);
  return again;
}

}  // namespace vrede
