#include "tools/show/sync_placement.h"

#include <stdexcept>

#include "demo/scene_pictures.h"
#include "platform/clock_text.h"
#include "tools/analysis/show_timeline.h"
#include "player/player.h"
#include "libvrede/player_run.h"
#include "libvrede/song_loop.h"
#include "tools/analysis/file_bytes.h"

namespace tools {

namespace {

using platform::Counts;
using platform::kPitHz;

// A fade takes 64 retraces (0.91 s); the scene after a value that starts
// one keeps this long, so that the next value comes after it.
constexpr Counts kFadeGap = kPitHz * 3 / 2;
// A loop's end value, held long enough for its next look (once a retrace).
constexpr Counts kLoopEndHold = kPitHz / 5;
// The music left after the last value, for the last fade.
constexpr Counts kTail = kPitHz * 3 / 2;
// The shortest share of a scene that shows a picture.
constexpr Counts kShortestScene = kPitHz * 2 / 5;

struct Step {
  std::uint8_t value;
  Counts fixed;  // 0: a picture scene, an equal share of what is left
};

// The values in the order the script waits for them. A value's entry tells
// how long the screen holds after it comes.
std::vector<Step> steps() {
  std::vector<Step> s;
  s.push_back({0, 0});  // the logo, from the start to sync 1
  s.push_back({1, kFadeGap});
  for (std::uint8_t v = 2; v <= 5; ++v) s.push_back({v, 0});  // the dance pictures
  s.push_back({6, kFadeGap});
  s.push_back({7, kFadeGap});
  s.push_back({demo::kLastStepSync, 0});  // the picture after the flash
  for (const auto& p : demo::kSpringPictures) s.push_back({p.sync, 0});
  s.push_back({demo::kLoopAEnd, kLoopEndHold});
  for (const auto& p : demo::kSequencePictures) s.push_back({p.sync, 0});
  // The last scene's own picture ends the sequence (its value is above loop
  // B's end) and shows at once; then the pictures it shows again.
  for (const auto& p : demo::kLastScenePictures)
    if (p.with_palette) s.push_back({p.sync, 0});
  for (const auto& p : demo::kLastScenePictures)
    if (!p.with_palette) s.push_back({p.sync, 0});
  s.push_back({demo::kLoopCEnd, kTail});
  return s;
}

}  // namespace

platform::Counts shortest_song() {
  Counts total = 0;
  for (const Step& s : steps()) total += s.fixed ? s.fixed : kShortestScene;
  return total;
}

std::vector<SyncTarget> plan_syncs(Counts play) {
  const std::vector<Step> all = steps();
  Counts fixed = 0;
  std::size_t scenes = 0;
  for (const Step& s : all) {
    fixed += s.fixed;
    if (!s.fixed) ++scenes;
  }
  if (play < shortest_song())
    throw std::runtime_error("the song plays " + platform::clock_text(play, 1) + " before it starts over; a show needs " +
                             platform::clock_text(shortest_song(), 1) + " at least");
  const Counts share = (play - fixed) / scenes;
  std::vector<SyncTarget> out;
  Counts t = 0;
  for (const Step& s : all) {
    if (s.value != 0) out.push_back({s.value, t});
    t += s.fixed ? s.fixed : share;
  }
  return out;
}

std::vector<RowStart> rows_for(const std::vector<SyncTarget>& targets, const std::vector<RowStart>& rows) {
  std::vector<RowStart> out;
  std::size_t next = 0;
  for (const SyncTarget& target : targets) {
    while (next < rows.size() && rows[next].time < target.time) ++next;
    if (next >= rows.size())
      throw std::runtime_error("the song's rows run out before sync " + std::to_string(target.value) + " at " +
                               platform::clock_text(target.time, 1));
    out.push_back({rows[next].order, rows[next].row, rows[next].time});
    ++next;
  }
  return out;
}

std::string song_rows(const std::vector<std::uint8_t>& image, std::vector<RowStart>& rows, Counts& play) {
  rows.clear();
  play = 0;
  vrede::SongLoopWatch watch;
  vrede::PlayerRun run;
  run.length = 3600ull * kPitHz;  // an hour at most
  const std::string error = vrede::run_player(image, run, [&](Counts t) {
    const player::PlayerState& ps = player::player_state;
    if (vrede::watch_song_loop(watch, ps)) {
      play = t;
      return false;
    }
    if (ps.first_tick) rows.push_back({ps.order, ps.row, t});
    play = t;
    return true;
  });
  return error;
}

}  // namespace tools
