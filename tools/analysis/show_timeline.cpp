#include "tools/analysis/show_timeline.h"

#include <algorithm>
#include <string_view>

#include "demo/scene_pictures.h"
#include "platform/clock_text.h"
#include "platform/vga.h"

namespace tools {

namespace {

using platform::Counts;
using platform::Vga;

constexpr int kFadeSteps = 64;

// "spring.pcx" for "data\spring.pcx".
std::string file_of(std::string_view dos_name) {
  const std::size_t slash = dos_name.rfind('\\');
  return std::string(slash == std::string_view::npos ? dos_name : dos_name.substr(slash + 1));
}

// The scene script walked through against the music. Times are PIT counts
// after player_start; the retrace clock runs from power on, `start` counts
// after it (the program loads its files in no emulated time).
class ScriptWalk {
 public:
  explicit ScriptWalk(const SyncRecording& recording) : rec_(recording) {}

  ShowTimeline run();

 private:
  // The sync value that a read at `t` returns: a tick due at that moment has
  // run before the program reads.
  std::uint8_t sync_at(Counts t) const {
    auto after = std::upper_bound(rec_.changes.begin(), rec_.changes.end(), t,
                                  [](Counts time, const SyncChange& c) { return time < c.time; });
    return after == rec_.changes.begin() ? 0 : std::prev(after)->value;
  }
  // wait_retrace called at `t` returns at the next retrace start after it.
  static Counts next_retrace(Counts t) { return Vga::retrace_start(Vga::retraces_until(t) + 1); }
  static Counts fade(Counts t) { return Vga::retrace_start(Vga::retraces_until(t) + kFadeSteps); }

  // The first moment from `t` on at which a plain wait sees `value`.
  std::optional<Counts> wait_for(std::uint8_t value, Counts t) const {
    if (sync_at(t) == value) return t;
    for (const SyncChange& c : rec_.changes)
      if (c.time > t && c.value == value) return c.time;
    return std::nullopt;
  }

  void scene(Counts t, std::string what) { out_.scenes.push_back({t, sync_at(t), std::move(what)}); }
  void stall(std::uint8_t value, bool or_more, Counts since);

  // A picture loop from `t`: the end test, then once per retrace the list's
  // pictures. Returns the time the loop is left, or nothing when it never is.
  template <typename Ends, typename Pick>
  std::optional<Counts> picture_loop(Counts t, Ends ends, Pick pick, std::uint8_t stall_value, bool or_more);

  const SyncRecording& rec_;
  ShowTimeline out_;
  std::string buffer_;   // the picture in the picture buffer
  std::string palette_;  // whose palette is on the screen
};

void ScriptWalk::stall(std::uint8_t value, bool or_more, Counts since) {
  ShowTimeline::Stall s;
  s.value = value;
  s.or_more = or_more;
  s.since = since;
  // A time the music sets the value after all: the first one after the wait
  // began (a loop looks once per retrace and misses a shorter value), else
  // the first one before it.
  for (const SyncChange& c : rec_.changes)
    if (or_more ? c.value >= value : c.value == value) {
      if (!s.set_at || *s.set_at < since) s.set_at = c.time;
      if (c.time >= since) break;
    }
  // The first come-round k >= 2 whose previous one the wait has already
  // seen through: the whole play between them passed without the value.
  for (std::size_t k = 1; k < rec_.loops.size(); ++k)
    if (rec_.loops[k - 1] >= since) {
      s.give_up = rec_.loops[k];
      out_.stall = s;
      return;
    }
  // Too short a recording to be sure; the caller plays longer.
}

template <typename Ends, typename Pick>
std::optional<Counts> ScriptWalk::picture_loop(Counts t, Ends ends, Pick pick, std::uint8_t stall_value,
                                               bool or_more) {
  const Counts since = t;
  while (true) {
    if (ends(sync_at(t))) return t;
    t = next_retrace(t);
    if (t > rec_.recorded) {
      stall(stall_value, or_more, since);
      return std::nullopt;
    }
    pick(t);
  }
}

ShowTimeline ScriptWalk::run() {
  Counts t = 0;
  auto plain_wait = [&](std::uint8_t value) {
    const std::optional<Counts> seen = wait_for(value, t);
    if (!seen) {
      stall(value, false, t);
      return false;
    }
    t = *seen;
    return true;
  };
  auto show = [&](std::string picture) {
    buffer_ = palette_ = picture;
    scene(t, std::move(picture));
  };

  // Steps 1..9.
  const std::string logo = file_of(demo::kLogoPicture);
  scene(t, logo + " fades in");
  t = fade(t);
  if (!plain_wait(1)) return out_;
  scene(t, logo + " fades out");
  t = fade(t);
  std::string loaded = file_of(demo::kDancePictures[0]);
  const std::string next_loads[] = {file_of(demo::kDancePictures[1]), file_of(demo::kDancePictures[2]),
                                    file_of(demo::kDancePictures[0])};
  for (std::uint8_t value = 2; value <= 5; ++value) {
    if (!plain_wait(value)) return out_;
    show(loaded);
    if (value < 5) loaded = next_loads[value - 2];
  }
  if (!plain_wait(6)) return out_;
  scene(t, loaded + " fades out");
  t = fade(t);
  if (!plain_wait(7)) return out_;
  scene(t, "the red flash");
  t = fade(t);
  if (!plain_wait(demo::kLastStepSync)) return out_;
  show(file_of(demo::kFlashPicture));

  // The loops: a scene wherever the screen shows a new picture or palette.
  auto load = [&](Counts at, const demo::SyncPicture& entry) {
    const std::string file = file_of(entry.file);
    const std::string palette = entry.with_palette ? file : palette_;
    if (file == buffer_ && palette == palette_) return;
    buffer_ = file;
    palette_ = palette;
    scene(at, file == palette ? file : file + " in the colours of " + palette);
  };
  auto loop_a = [&](Counts at) {
    for (const demo::SyncPicture& entry : demo::kSpringPictures)
      if (sync_at(at) == entry.sync) load(at, entry);
  };
  auto first_match = [&](const auto& list) {
    return [&](Counts at) {
      for (const demo::SyncPicture& entry : list)
        if (sync_at(at) == entry.sync) return load(at, entry);
    };
  };
  std::optional<Counts> left = picture_loop(
      t, [](std::uint8_t v) { return v == demo::kLoopAEnd; }, loop_a, demo::kLoopAEnd, false);
  if (!left) return out_;
  left = picture_loop(
      *left, [](std::uint8_t v) { return v >= demo::kLoopBEnd; }, first_match(demo::kSequencePictures),
      demo::kLoopBEnd, true);
  if (!left) return out_;
  left = picture_loop(
      *left, [](std::uint8_t v) { return v >= demo::kLoopCEnd; }, first_match(demo::kLastScenePictures),
      demo::kLoopCEnd, true);
  if (!left) return out_;

  // Step 11.
  t = *left;
  scene(t, "the last fade-out, then the closing text");
  out_.end = fade(t);
  return out_;
}

}  // namespace

ShowTimeline show_timeline(const SyncRecording& recording) { return ScriptWalk(recording).run(); }

std::string stall_message(const ShowTimeline::Stall& stall) {
  const std::string value = "sync " + std::to_string(stall.value) + (stall.or_more ? " or more" : "");
  std::string text = "waits for " + value + " after " + platform::clock_text(stall.since, 1) + "; the music ";
  if (!stall.set_at)
    text += stall.or_more ? "never sets one" : "never sets it";
  else if (*stall.set_at < stall.since)
    text += "sets it at " + platform::clock_text(*stall.set_at, 1) + ", before the show waits for it, and not again";
  else
    text += "sets it at " + platform::clock_text(*stall.set_at, 1) + " for less than a frame, too briefly for the show to see";
  return text + ", so the show would wait for ever";
}

}  // namespace tools
