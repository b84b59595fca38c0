#include "tools/analysis/show_timeline.h"

#include <algorithm>
#include <utility>

#include "demo/scene_listener.h"
#include "platform/clock_text.h"
#include "platform/machine.h"
#include "platform/vga.h"
#include "player/player.h"
#include "tools/analysis/scene_script_run.h"

namespace tools {

namespace {

using platform::Counts;

// The scene script itself run against the music, on a machine of its own
// without a card, the recording's sync values set at their times. Times are
// PIT counts after power on, which is when the program starts the music
// (it loads its files in no emulated time). The script tells what it does;
// this names the scenes and, where it waits for ever, the wait.
class ScriptRun final : public demo::SceneListener {
 public:
  explicit ScriptRun(const SyncRecording& recording) : rec_(recording) {}

  ShowTimeline run();

  void waiting(std::uint8_t value, bool or_more) override {
    wait_ = {value, or_more, now()};
    bound_wait();
  }
  void loaded(const char* file, bool with_palette) override {
    buffer_ = file_of(file);
    if (with_palette) palette_ = buffer_;
  }
  void shown() override {
    unbound();
    screen_ = {buffer_, palette_};
    scene(buffer_);
  }
  // A loop's scene wherever the screen shows a new picture or palette.
  void drawn() override {
    if (screen_ == std::pair{buffer_, palette_}) return;
    screen_ = {buffer_, palette_};
    scene(buffer_ == palette_ ? buffer_ : buffer_ + " in the colours of " + palette_);
  }
  void fading(bool in) override {
    unbound();
    if (quiet_fade_) {
      quiet_fade_ = false;
      return;
    }
    if (in) screen_ = {buffer_, palette_};
    scene(screen_.first + (in ? " fades in" : " fades out"));
  }
  void flashed() override {
    unbound();
    scene("the red flash");
    quiet_fade_ = true;
  }
  void closing() override {
    unbound();
    scene("the last fade-out, then the closing text");
    quiet_fade_ = true;
  }
  void stopped() override { out_.end = now(); }

 private:
  struct Wait {
    std::uint8_t value = 0;
    bool or_more = false;
    Counts since = 0;
  };

  Counts now() const { return machine_->now(); }
  bool ends_wait(std::uint8_t v) const { return wait_.or_more ? v >= wait_.value : v == wait_.value; }
  // Nothing new happens in a wait but at a change of the recording: it may
  // end there (a loop looks at the first retrace after it, and misses a
  // value held for less), and a loop shows a new picture only there or at
  // its first retrace. Past both the run stops instead of playing out the
  // rest of the recording, which may be hours long.
  void bound_wait() {
    unbound();
    if (ends_wait(player::player_state.sync_value)) return;
    // A loop draws what the value it began with shows at its first retrace.
    const Counts from = rec_.changes.empty() ? wait_.since : std::max(wait_.since, rec_.changes.back().time);
    machine_->set_deadline(std::min(platform::Vga::retrace_start(platform::Vga::retraces_until(from) + 2), deadline_));
  }
  // Once a wait is over, the whole recording's bound again.
  void unbound() { machine_->set_deadline(deadline_); }
  void scene(std::string what) { out_.scenes.push_back({now(), player::player_state.sync_value, std::move(what)}); }
  void stall(const Wait& wait);

  const SyncRecording& rec_;
  platform::Machine* machine_ = nullptr;
  Counts deadline_ = 0;  // where the run stops at the latest
  ShowTimeline out_;
  Wait wait_;
  std::string buffer_;                          // the picture in the picture buffer
  std::string palette_;                         // whose palette the script holds
  std::pair<std::string, std::string> screen_;  // the picture on the screen and whose palette it is in
  bool quiet_fade_ = false;                     // the next fade belongs to a scene already named
};

void ScriptRun::stall(const Wait& wait) {
  ShowTimeline::Stall s;
  s.value = wait.value;
  s.or_more = wait.or_more;
  s.since = wait.since;
  // A time the music sets the value after all: the first one after the wait
  // began (a loop looks once per retrace and misses a shorter value), else
  // the first one before it.
  for (const SyncChange& c : rec_.changes)
    if (wait.or_more ? c.value >= wait.value : c.value == wait.value) {
      if (!s.set_at || *s.set_at < wait.since) s.set_at = c.time;
      if (c.time >= wait.since) break;
    }
  // The first come-round k >= 2 whose previous one the wait has already
  // seen through: the whole play between them passed without the value.
  for (std::size_t k = 1; k < rec_.loops.size(); ++k)
    if (rec_.loops[k - 1] >= wait.since) {
      s.give_up = rec_.loops[k];
      out_.stall = s;
      return;
    }
  // Too short a recording to be sure; the caller plays longer.
}

ShowTimeline ScriptRun::run() {
  const bool ended = run_scene_script(*this, [this](platform::Machine& machine) {
    machine_ = &machine;
    for (const SyncChange& c : rec_.changes)
      machine.schedule(c.time, [value = c.value] { player::player_state.sync_value = value; });
    // After the recording the sync value holds: a wait then lasts for ever.
    // A fade under way at its end finishes first (and the wait after it
    // begins), as the script would.
    deadline_ = rec_.recorded + platform::Vga::retrace_start(kFadeSteps + 2);
    machine.set_deadline(deadline_);
  });
  machine_ = nullptr;
  if (!ended) stall(wait_);
  return out_;
}

}  // namespace

ShowTimeline show_timeline(const SyncRecording& recording) { return ScriptRun(recording).run(); }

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
