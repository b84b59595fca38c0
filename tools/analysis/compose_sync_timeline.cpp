#include "tools/analysis/compose_sync_timeline.h"

#include <algorithm>
#include <set>

#include "platform/clock_text.h"
#include "player/player.h"
#include "libvrede/player_run.h"

namespace tools {

std::string record_sync_timeline(const std::vector<std::uint8_t>& image, platform::Counts length,
                                 std::uint8_t last_value, platform::Counts after_last, SyncTimeline& out) {
  out = {};
  std::uint8_t current = 0;
  std::uint32_t last_order = 0;
  platform::Counts stop_at = platform::kNever;
  vrede::PlayerRun run;
  run.card = false;
  run.length = length;
  const std::string error = vrede::run_player(image, run, [&](platform::Counts t) {
    out.recorded = t;
    const std::uint8_t sync = player::player_state.sync_value;
    if (sync != current) {
      out.changes.push_back({sync, t});
      current = sync;
      if (sync == last_value && stop_at == platform::kNever) stop_at = t + after_last;
    }
    const std::uint32_t order = player::player_state.order;
    if (order < last_order && out.wrap_time == platform::kNever) out.wrap_time = t;
    last_order = order;
    return t < stop_at;
  });
  return error;
}

namespace {

std::string at(const SyncChange& c) { return "sync " + std::to_string(c.value) + " at " + platform::clock_text(c.time, 2); }

}  // namespace

std::vector<std::string> check_show_timeline(const SyncTimeline& timeline, const ShowTimingRules& rules) {
  std::vector<std::string> errors;
  const auto& c = timeline.changes;
  // How long each change holds: until the next change, or the end of the recording.
  auto hold = [&](std::size_t i) { return (i + 1 < c.size() ? c[i + 1].time : timeline.recorded) - c[i].time; };

  // Steps 1..8: the values in order, each exactly once.
  for (std::uint8_t v = 1; v <= 8; ++v) {
    const std::size_t i = v - 1u;
    if (i >= c.size() || c[i].value != v) {
      errors.push_back("the show needs sync values 1 to 8 first and in order; change " + std::to_string(i + 1) +
                       (i < c.size() ? " is " + at(c[i]) : " never comes"));
      return errors;
    }
  }
  if (c[0].time < rules.first_sync_after)
    errors.push_back(at(c[0]) + " comes before the logo has faded in (" + platform::clock_text(rules.first_sync_after, 2) + ")");
  for (std::size_t i = 0; i < 8; ++i) {
    const bool fades = c[i].value == 1 || c[i].value == 6 || c[i].value == 7;
    const platform::Counts need = fades ? rules.after_fade : rules.min_hold;
    if (hold(i) < need)
      errors.push_back(at(c[i]) + " holds " + platform::clock_text(hold(i), 2) + ", the scene needs " + platform::clock_text(need, 2) +
                       (fades ? " for its fade" : ""));
  }

  // The three picture loops: the values each shows, and the value that ends it.
  struct Loop {
    const char* name;
    std::set<std::uint8_t> shows;
    bool (*ends)(std::uint8_t);
  };
  const Loop loops[3] = {
      {"loop A", {9, 10, 11, 12}, [](std::uint8_t v) { return v == 13; }},
      {"loop B", {16, 17, 18, 19, 20, 32, 33, 34, 35, 36, 37, 48, 49, 50, 51},
       [](std::uint8_t v) { return v >= 64; }},
      {"loop C", {96, 97, 98, 99, 80}, [](std::uint8_t v) { return v >= 112; }},
  };
  std::size_t i = 8;
  for (const Loop& loop : loops) {
    std::set<std::uint8_t> seen;
    while (i < c.size() && !loop.ends(c[i].value)) {
      if (!loop.shows.count(c[i].value))
        errors.push_back(at(c[i]) + " shows nothing new in " + loop.name);
      seen.insert(c[i].value);
      if (hold(i) < rules.min_hold)
        errors.push_back(at(c[i]) + " holds only " + platform::clock_text(hold(i), 2) + ", too short for " + loop.name);
      ++i;
    }
    for (std::uint8_t v : loop.shows)
      if (!seen.count(v)) errors.push_back(std::string(loop.name) + " never gets sync " + std::to_string(v));
    if (i >= c.size()) {
      errors.push_back(std::string(loop.name) + " never ends: its closing sync value never comes");
      return errors;
    }
    if (&loop == &loops[1] && c[i].value >= 112)
      errors.push_back(at(c[i]) + " ends loop B and loop C at once; loop C needs a value from 64 to 111 first");
    // Loop C too: it looks for its end once a retrace, so the end value must stay.
    if (hold(i) < rules.min_hold)
      errors.push_back(at(c[i]) + " holds only " + platform::clock_text(hold(i), 2) + ", too short to end " + loop.name);
    if (&loop != &loops[2]) ++i;
  }

  // The end of the show and of the music.
  const SyncChange& end = c[i];
  if (end.time < rules.shortest_show || end.time > rules.longest_show)
    errors.push_back("the show ends with " + at(end) + "; it should last from " + platform::clock_text(rules.shortest_show, 2) +
                     " to " + platform::clock_text(rules.longest_show, 2));
  if (timeline.wrap_time != platform::kNever && timeline.wrap_time < end.time + rules.tail_after_end)
    errors.push_back("the song starts over at " + platform::clock_text(timeline.wrap_time, 2) + ", before the last fade after " +
                     at(end) + " has finished");
  if (timeline.recorded < end.time + rules.tail_after_end && timeline.wrap_time == platform::kNever)
    errors.push_back("the recording stopped before the last fade after " + at(end));
  return errors;
}

}  // namespace tools
