#include "tools/show/show_slots.h"

#include <cctype>
#include <map>
#include <optional>
#include <stdexcept>

#include "demo/scene_listener.h"
#include "demo/scene_pictures.h"
#include "platform/machine.h"
#include "platform/vga.h"
#include "player/player.h"
#include "tools/analysis/scene_script_run.h"

namespace tools {

namespace {

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// {9} becomes "sync 9" and {9, 10, 11} becomes "syncs 9, 10 and 11": the last value gets " and ",
// the ones between get a comma.
std::string syncs_text(const std::vector<std::uint8_t>& values) {
  std::string text = values.size() == 1 ? "sync " : "syncs ";
  for (std::size_t i = 0; i < values.size(); ++i)
    text += (i ? (i + 1 == values.size() ? " and " : ", ") : "") + std::to_string(values[i]);
  return text;
}

// The names of the script's picture loops, in the order it runs them.
struct LoopName {
  const char* what;
  char letter;
};
constexpr LoopName kLoopNames[] = {
    {"the spring pictures", 'A'}, {"the picture sequence", 'B'}, {"the last scene", 'C'}};

// Each value is held this many retraces, longer than a fade, so that the
// script, whatever it does after a wait, is waiting again before the next.
constexpr int kRetracesEach = 2 * kFadeSteps;

// The scene script run with a sync value that rises through every value
// from 1 to 255, each held long enough for every wait and every loop's
// look to see it: each picture the script puts on the screen, and where.
class SlotRun final : public demo::SceneListener {
 public:
  // A picture put on the screen.
  struct Display {
    enum Kind { kFadedIn, kShown, kDrawn } kind;
    std::uint8_t sync;
    std::string palette;
    int loop;  // the picture loop it is drawn in, or -1
    bool after_flash;
  };

  std::vector<ShowSlot> run();

  void waiting(std::uint8_t, bool) override {
    ++waits_;
    wait_palette_ = palette_;
  }
  void loaded(const char* file, bool with_palette) override {
    buffer_ = file_of(file);
    dos_names_.emplace(buffer_, file);
    if (with_palette) palette_ = buffer_;
  }
  void shown() override {
    display(Display::kShown);
    screen_ = buffer_;
  }
  // A loop's display wherever the screen shows a new picture or palette.
  void drawn() override {
    if (loop_wait_ != waits_) {
      loop_wait_ = waits_;
      if (++loop_ == 0) loops_palette_ = wait_palette_;
    }
    if (screen_ == buffer_ && screen_palette_ == palette_) return;
    display(Display::kDrawn);
    screen_ = buffer_;
  }
  void fading(bool in) override {
    if (in) {
      display(Display::kFadedIn);
      screen_ = buffer_;
    } else if (Picture* on_screen = find(screen_); on_screen && !on_screen->faded_out) {
      on_screen->faded_out = sync();
    }
  }
  // The screen is cleared: the fade that follows is the flash's own.
  void flashed() override {
    screen_.clear();
    after_flash_ = true;
  }
  // The last fade-out is the closing's, not a picture's.
  void closing() override { screen_.clear(); }
  void stopped() override {}

 private:
  struct Picture {
    std::string file;
    std::vector<Display> displays;
    std::optional<std::uint8_t> faded_out;  // the sync value of a fade-out while it is on the screen
  };

  static std::uint8_t sync() { return player::player_state.sync_value; }
  Picture* find(const std::string& file) {
    for (Picture& p : pictures_)
      if (p.file == file) return &p;
    return nullptr;
  }
  void display(Display::Kind kind) {
    Picture* p = find(buffer_);
    if (!p) p = &pictures_.emplace_back(Picture{buffer_, {}, {}});
    p->displays.push_back({kind, sync(), palette_, kind == Display::kDrawn ? loop_ : -1, after_flash_});
    after_flash_ = false;
    screen_palette_ = palette_;
  }
  std::string first_role(const Picture& p) const;

  std::vector<Picture> pictures_;                 // in first-display order
  std::map<std::string, std::string> dos_names_;  // as the script first loads each
  std::string buffer_;                            // the picture in the picture buffer
  std::string palette_;                           // whose palette the script holds
  std::string screen_;                            // the picture on the screen, or empty
  std::string screen_palette_;                    // whose palette it is in
  int waits_ = 0;
  int loop_wait_ = -1;         // the wait of the loop under way
  int loop_ = -1;              // which loop it is
  std::string wait_palette_;   // the palette held when the last wait began
  std::string loops_palette_;  // the palette held when the first loop began
  bool after_flash_ = false;   // no picture shown since the red flash
};

std::string loop_name(int loop) {
  if (loop < 0 || static_cast<std::size_t>(loop) >= std::size(kLoopNames))
    throw std::logic_error("the scene script runs more picture loops than have names");
  return kLoopNames[loop].what;
}

// What the script does with the picture where it first shows it, in words.
std::string SlotRun::first_role(const Picture& p) const {
  const Display& first = p.displays.front();
  const std::string at = " at sync " + std::to_string(first.sync);
  std::string role;
  switch (first.kind) {
    case Display::kFadedIn:
      role = "the logo: fades in at the start";
      if (p.faded_out) role += " and out at sync " + std::to_string(*p.faded_out);
      break;
    case Display::kDrawn:
      role = loop_name(first.loop) + " (loop " + kLoopNames[first.loop].letter + ")" + at;
      break;
    case Display::kShown:
      role = first.after_flash ? "shown after the red flash," + at : "shown" + at;
      for (std::size_t i = 1; i < p.displays.size(); ++i)
        if (p.displays[i].kind == Display::kShown) role += " and again at sync " + std::to_string(p.displays[i].sync);
      if (p.faded_out) role += ", then fades out";
      // A step's palette that the loops go on with.
      if (first.palette == loops_palette_) return role + "; its colours are those of the picture loops";
      break;
  }
  return role + ", " + (first.palette == p.file ? "in its own colours" : "in the colours of " + first.palette);
}

// Where the picture comes back in another palette, if it does.
void add_reprise(ShowSlot& slot, const std::vector<SlotRun::Display>& displays) {
  std::vector<std::uint8_t> again;
  int loop = -1;
  for (const SlotRun::Display& d : displays)
    if (d.palette != slot.palette_of) {
      slot.reprise_of = d.palette;
      again.push_back(d.sync);
      loop = d.loop;
    }
  if (!again.empty())
    slot.role +=
        "; comes back in " + loop_name(loop) + " at " + syncs_text(again) + ", in the colours of " + slot.reprise_of;
}

std::vector<ShowSlot> SlotRun::run() {
  const bool ended = run_scene_script(*this, [](platform::Machine& machine) {
    using platform::Vga;
    for (int value = 1; value <= 255; ++value) {
      // Between two retraces, where a loop looks once.
      const std::uint64_t retrace = static_cast<std::uint64_t>(value) * kRetracesEach;
      const platform::Counts at = (Vga::retrace_start(retrace) + Vga::retrace_start(retrace + 1)) / 2;
      machine.schedule(at, [value] { player::player_state.sync_value = static_cast<std::uint8_t>(value); });
    }
    machine.set_deadline(Vga::retrace_start(256 * kRetracesEach + kFadeSteps + 2));
  });
  if (!ended) throw std::logic_error("the scene script waits for ever on a sync value rising through every value");
  std::vector<ShowSlot> slots;
  for (const Picture& p : pictures_) {
    ShowSlot& slot =
        slots.emplace_back(ShowSlot{p.file, dos_names_.at(p.file), p.displays.front().palette, "", first_role(p)});
    add_reprise(slot, p.displays);
  }
  return slots;
}

}  // namespace

const std::vector<ShowSlot>& show_slots() {
  static const std::vector<ShowSlot> slots = SlotRun().run();
  return slots;
}

const ShowSlot* find_show_slot(const std::string& file) {
  // Only the argument is lowered; the slot names are compared as the script spells them.
  const std::string name = lower(file);
  for (const ShowSlot& s : show_slots())
    if (s.file == name) return &s;
  return nullptr;
}

// Relies on the size picture being among the script's slots, as the lookup's result is not tested
// for null.
const ShowSlot& size_slot() { return *find_show_slot(file_of(demo::kSizePicture)); }

std::vector<PaletteGroup> palette_groups(bool reprise_in_own_colours) {
  std::vector<PaletteGroup> groups;
  // Groups appear in the order their palettes are first met. The reference returned holds only
  // until another group is added.
  auto group_of = [&](const std::string& owner) -> PaletteGroup& {
    for (PaletteGroup& g : groups)
      if (g.owner == owner) return g;
    groups.push_back({owner, {}});
    return groups.back();
  };
  std::string merged_into;  // the palette owner the reprise's owner joins
  // Say a.pcx is first shown in the colours of b.pcx and later in those of c.pcx. Then merged_into
  // is b.pcx, and below the slots owned by c.pcx, itself included, go into the group of b.pcx.
  for (const ShowSlot& s : show_slots())
    if (reprise_in_own_colours && !s.reprise_of.empty()) merged_into = s.palette_of;
  for (const ShowSlot& s : show_slots()) {
    std::string owner = s.palette_of;
    if (!merged_into.empty()) {
      for (const ShowSlot& r : show_slots())
        if (!r.reprise_of.empty() && r.reprise_of == owner) owner = merged_into;
    }
    group_of(owner).members.push_back(s.file);
  }
  return groups;
}

}  // namespace tools
