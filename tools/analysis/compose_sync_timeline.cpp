#include "tools/analysis/compose_sync_timeline.h"

#include <algorithm>
#include <set>

#include "demo/scene_pictures.h"
#include "platform/clock_text.h"
#include "player/player.h"
#include "libvrede/player_run.h"

namespace tools {

std::string record_sync_timeline(const std::vector<std::uint8_t>& image, platform::Counts length,
                                 std::uint8_t last_value, platform::Counts after_last, SyncTimeline& out) {
  out = {};
  // Starting from 0 means a song that opens with sync 0 adds no entry; the first entry is the
  // first other value.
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
      // Only the first arrival at last_value sets the stop time, so a song that returns to that
      // value later can't push the end back. Until then stop_at is kNever and run.length is the
      // limit.
      if (sync == last_value && stop_at == platform::kNever) stop_at = t + after_last;
    }
    const std::uint32_t order = player::player_state.order;
    // A restart shows as a falling order, for example 5 followed by 2. A jump back within the same
    // order isn't counted, and later restarts don't replace the first.
    if (order < last_order && out.wrap_time == platform::kNever) out.wrap_time = t;
    last_order = order;
    return t < stop_at;
  });
  return error;
}

namespace {

using platform::clock_text;

std::string at(const SyncChange& c) { return "sync " + std::to_string(c.value) + " at " + clock_text(c.time, 2); }

// The three picture loops: the values each shows (from the scene script's
// own tables), and the value that ends it.
struct PictureLoop {
  const char* name;
  std::set<std::uint8_t> shows;
  bool (*ends)(std::uint8_t);
};

template <std::size_t N>
std::set<std::uint8_t> syncs_of(const demo::SyncPicture (&list)[N]) {
  std::set<std::uint8_t> values;
  for (const demo::SyncPicture& entry : list) values.insert(entry.sync);
  return values;
}

// The steps before the loops, each a value of its own in order.
constexpr std::size_t kSteps = demo::kLastStepSync - demo::kFirstStepSync + 1;

// The rules checked in the order of the show: the steps, the loops, the end.
class TimelineCheck {
 public:
  TimelineCheck(const SyncTimeline& timeline, const ShowTimingRules& rules)
      : timeline_(timeline), rules_(rules), c_(timeline.changes) {}

  std::vector<std::string> run() {
    if (!steps_in_order()) return errors_;
    step_holds();
    const PictureLoop loops[3] = {
        {"loop A", syncs_of(demo::kSpringPictures), [](std::uint8_t v) { return v == demo::kLoopAEnd; }},
        {"loop B", syncs_of(demo::kSequencePictures), [](std::uint8_t v) { return v >= demo::kLoopBEnd; }},
        {"loop C", syncs_of(demo::kLastScenePictures), [](std::uint8_t v) { return v >= demo::kLoopCEnd; }},
    };
    std::size_t i = kSteps;
    for (std::size_t k = 0; k < 3; ++k)
      if (!loop(loops[k], k, i)) return errors_;
    show_end(c_[i]);
    return errors_;
  }

 private:
  // How long each change holds: until the next change, or the end of the recording.
  platform::Counts hold(std::size_t i) const {
    return (i + 1 < c_.size() ? c_[i + 1].time : timeline_.recorded) - c_[i].time;
  }

  // The steps' values in order, each exactly once.
  bool steps_in_order() {
    for (std::size_t i = 0; i < kSteps; ++i) {
      if (i >= c_.size() || c_[i].value != demo::kFirstStepSync + i) {
        errors_.push_back("the show needs sync values " + std::to_string(demo::kFirstStepSync) + " to " +
                          std::to_string(demo::kLastStepSync) + " first and in order; change " + std::to_string(i + 1) +
                          (i < c_.size() ? " is " + at(c_[i]) : " never comes"));
        return false;
      }
    }
    return true;
  }

  void step_holds() {
    if (c_[0].time < rules_.first_sync_after)
      errors_.push_back(at(c_[0]) + " comes before the logo has faded in (" + clock_text(rules_.first_sync_after, 2) +
                        ")");
    for (std::size_t i = 0; i < kSteps; ++i) {
      const bool fades = c_[i].value == 1 || c_[i].value == 6 || c_[i].value == 7;
      const platform::Counts need = fades ? rules_.after_fade : rules_.min_hold;
      if (hold(i) < need)
        errors_.push_back(at(c_[i]) + " holds " + clock_text(hold(i), 2) + ", the scene needs " + clock_text(need, 2) +
                          (fades ? " for its fade" : ""));
    }
  }

  // The `k`th loop from change `i`, which moves to the change that ends it
  // (past it but for the last loop); false when the loop never ends.
  bool loop(const PictureLoop& loop, std::size_t k, std::size_t& i) {
    std::set<std::uint8_t> seen;
    while (i < c_.size() && !loop.ends(c_[i].value)) {
      if (!loop.shows.count(c_[i].value)) errors_.push_back(at(c_[i]) + " shows nothing new in " + loop.name);
      seen.insert(c_[i].value);
      if (hold(i) < rules_.min_hold)
        errors_.push_back(at(c_[i]) + " holds only " + clock_text(hold(i), 2) + ", too short for " + loop.name);
      ++i;
    }
    for (std::uint8_t v : loop.shows)
      if (!seen.count(v)) errors_.push_back(std::string(loop.name) + " never gets sync " + std::to_string(v));
    if (i >= c_.size()) {
      errors_.push_back(std::string(loop.name) + " never ends: its closing sync value never comes");
      return false;
    }
    if (k == 1 && c_[i].value >= demo::kLoopCEnd)
      errors_.push_back(at(c_[i]) + " ends loop B and loop C at once; loop C needs a value from " +
                        std::to_string(demo::kLoopBEnd) + " to " + std::to_string(demo::kLoopCEnd - 1) + " first");
    // Loop C too: it looks for its end once a retrace, so the end value must stay.
    if (hold(i) < rules_.min_hold)
      errors_.push_back(at(c_[i]) + " holds only " + clock_text(hold(i), 2) + ", too short to end " + loop.name);
    if (k != 2) ++i;
    return true;
  }

  // The end of the show and of the music.
  void show_end(const SyncChange& end) {
    if (end.time < rules_.shortest_show || end.time > rules_.longest_show)
      errors_.push_back("the show ends with " + at(end) + "; it should last from " + clock_text(rules_.shortest_show, 2) +
                        " to " + clock_text(rules_.longest_show, 2));
    if (timeline_.wrap_time != platform::kNever && timeline_.wrap_time < end.time + rules_.tail_after_end)
      errors_.push_back("the song starts over at " + clock_text(timeline_.wrap_time, 2) + ", before the last fade after " +
                        at(end) + " has finished");
    if (timeline_.recorded < end.time + rules_.tail_after_end && timeline_.wrap_time == platform::kNever)
      errors_.push_back("the recording stopped before the last fade after " + at(end));
  }

  const SyncTimeline& timeline_;
  const ShowTimingRules& rules_;
  const std::vector<SyncChange>& c_;
  std::vector<std::string> errors_;
};

}  // namespace

std::vector<std::string> check_show_timeline(const SyncTimeline& timeline, const ShowTimingRules& rules) {
  return TimelineCheck(timeline, rules).run();
}

}  // namespace tools
