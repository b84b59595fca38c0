#include "host/live.h"

#include "host/sdl_library.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/cue_editor.h"
#include "host/display.h"
#include "host/help_overlay.h"
#include "host/key_map.h"
#include "host/player_keys.h"
#include "host/sound_device.h"
#include "host/stop_signal.h"

namespace host {

namespace {

// The pace of a show without a card: the machine's silence comes at this rate.
constexpr int kSilentRate = 44100;
// How long the title shows what a key of the cue editor did.
constexpr auto kCueNoteShown = std::chrono::seconds(3);

// The sound device as the sound the playback is paced by.
class DeviceSound final : public PlaybackSound {
 public:
  explicit DeviceSound(SoundDevice& device) : device_(device) {}
  int rate() const override { return device_.rate(); }
  void queue(const std::int16_t* interleaved, std::size_t frames, platform::Counts time) override {
    device_.queue(interleaved, frames, time);
  }
  double queued_seconds() const override { return device_.queued_seconds(); }
  platform::Counts playing_time() const override { return device_.playing_time(); }
  void set_paused(bool paused) override { device_.set_paused(paused); }
  void restart(platform::Counts time) override { device_.restart(time); }

 private:
  SoundDevice& device_;
};

// The window: SDL's display, sound device and events around the playback.
class LiveRun {
 public:
  LiveRun(const platform::MachineConfig& config, const LiveOptions& options, const ConsoleFont& font)
      : options_(options), font_(font), config_(config), sound_(device_), playback_(config, options, font, sound_) {}
  LiveResult run(void (*main_routine)());

 private:
  bool open(std::string& error, bool& unavailable);
  // One event of the window; `quit` and `interrupted` set when it ends the run.
  void handle(const SDL_Event& event, bool& quit, bool& interrupted);
  void update_title();
  void present(bool changed);
  // The cue editor's keys: true when `key` was one of them.
  bool edit_cues(const SDL_Keysym& key);
  void save_cues();
  void note_cues(std::string text);
  std::string cue_title();

  const LiveOptions& options_;
  const ConsoleFont& font_;
  const platform::MachineConfig& config_;
  Display display_;
  SoundDevice device_;
  DeviceSound sound_;
  Playback playback_;  // after the sound: its machine's thread ends before the device goes
  RgbImage overlaid_;
  bool help_drawn_ = false;  // the window holds the picture with the key list
  std::string title_;
  std::string cue_note_;  // what the cue editor's last key did
  std::chrono::steady_clock::time_point cue_noted_{};
};

bool LiveRun::open(std::string& error, bool& unavailable) {
  unavailable = true;
  if (!load_sdl(error)) return false;
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // Ctrl+C is ours: it stops the machine cleanly
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  // SDL falls back to drawing into memory when there is no display; only a
  // user who names that driver gets it.
  const char* chosen = std::getenv("SDL_VIDEODRIVER");
  if (!chosen && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
    error = "no display to open a window on (neither DISPLAY nor WAYLAND_DISPLAY is set)";
    return false;
  }
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = std::string("no display to open a window on (") + SDL_GetError() + ")";
    return false;
  }
  const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  if (!chosen && (driver == "offscreen" || driver == "dummy")) {
    // A display is named but SDL could not reach it.
    const char* variable = std::getenv("DISPLAY") ? "DISPLAY" : "WAYLAND_DISPLAY";
    error = std::string("no display to open a window on (") + variable + "=" + std::getenv(variable) +
            " does not answer)";
    return false;
  }
  std::string no_sound;
  if (config_.card && !device_.open(no_sound)) {
    // The card plays as ever, so the show keeps its music's timing; what it
    // makes is heard by nobody, at the pace of the host's clock.
    std::fprintf(stderr, "vrede: %s: the show plays in silence\n", no_sound.c_str());
    device_.open_silent(kSilentRate);
  } else if (!config_.card) {
    // No card, no sound: the show keeps its time by the host's clock.
    device_.open_silent(kSilentRate);
  }
  if (!display_.open("VREDE", options_.scale, options_.fullscreen, error)) return false;
  unavailable = false;
  return true;
}

void LiveRun::handle(const SDL_Event& event, bool& quit, bool& interrupted) {
  if (event.type == SDL_QUIT) quit = true;
  if (event.type != SDL_KEYDOWN) return;
  const SDL_Keysym& key = event.key.keysym;
  const bool alt = (key.mod & KMOD_ALT) != 0;
  const PlayerKey player = player_key(key);
  if (key.scancode == SDL_SCANCODE_F11 ||
      (alt && (key.scancode == SDL_SCANCODE_RETURN || key.scancode == SDL_SCANCODE_KP_ENTER))) {
    if (!event.key.repeat) display_.toggle_fullscreen();
  } else if ((key.mod & KMOD_CTRL) && key.scancode == SDL_SCANCODE_C) {
    interrupted = quit = true;  // as DOS ends a program on Ctrl+C
  } else if (!event.key.repeat && edit_cues(key)) {
    // The cue editor's key, not the program's.
  } else if (player != PlayerKey::none) {
    // Held down, only the volume goes on changing.
    if (!event.key.repeat || player == PlayerKey::louder || player == PlayerKey::quieter) playback_.press(player);
  } else if (playback_.finished()) {
    // The last screen stays until a key is pressed (a modifier alone is none).
    if (!is_modifier_key(key.scancode)) quit = true;
  } else if (!event.key.repeat) {
    if (auto pc = pc_key(key)) playback_.press_for_program(*pc);
  }
}

bool LiveRun::edit_cues(const SDL_Keysym& key) {
  CueEditor* editor = options_.cue_editor;
  if (!editor || (key.mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI))) return false;
  const platform::Counts now = playback_.picture_time();
  switch (key.scancode) {
    case SDL_SCANCODE_C:
      note_cues(editor->set_next(now));
      return true;
    case SDL_SCANCODE_B:
    case SDL_SCANCODE_BACKSPACE:
      note_cues(editor->back_one_row(now));
      return true;
    case SDL_SCANCODE_S:
      save_cues();
      return true;
    default:
      return false;
  }
}

// The cues written into the show folder; the show then goes on from the
// same moment with its new module (a replay from power on).
void LiveRun::save_cues() {
  std::string said;
  const bool saved = options_.cue_editor->save(said);
  std::fprintf(stderr, "vrede: %s\n", said.c_str());
  note_cues(saved ? "saved: " + said.substr(0, said.find(';')) : said);
  if (saved) playback_.seek_to(playback_.picture_time());
}

void LiveRun::note_cues(std::string text) {
  cue_note_ = std::move(text);
  cue_noted_ = std::chrono::steady_clock::now();
}

// "next cue 13 at 1:10.2 (4:16)", or what the last key did, for a moment.
std::string LiveRun::cue_title() {
  CueEditor& editor = *options_.cue_editor;
  if (const auto start = playback_.song_start()) editor.song_started(start->time, start->order, start->row);
  const bool noted = !cue_note_.empty() && std::chrono::steady_clock::now() - cue_noted_ < kCueNoteShown;
  return (noted ? cue_note_ : editor.next_text(playback_.picture_time())) + (editor.changed() ? "  (not saved)" : "");
}

void LiveRun::update_title() {
  std::string title = playback_.title();
  if (options_.cue_editor) title += "  " + cue_title();
  if (title != title_) {
    SDL_SetWindowTitle(display_.window(), title.c_str());
    title_ = std::move(title);
  }
}

void LiveRun::present(bool changed) {
  if (playback_.help_shown()) {
    if (changed || !help_drawn_) {
      overlaid_ = playback_.picture();
      if (overlaid_.width > 0) draw_help_overlay(overlaid_, font_, options_.cue_editor != nullptr);
    }
    display_.present(overlaid_, changed || !help_drawn_);
    help_drawn_ = true;
  } else {
    display_.present(playback_.picture(), changed || help_drawn_);
    help_drawn_ = false;
  }
}

LiveResult LiveRun::run(void (*main_routine)()) {
  LiveResult not_open;
  bool unavailable = false;
  if (!open(not_open.error, unavailable)) {
    not_open.end = unavailable ? LiveResult::End::unavailable : LiveResult::End::failed;
    return not_open;
  }
  playback_.start(main_routine);
  bool quit = false, interrupted = false;
  while (!quit) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) handle(event, quit, interrupted);
    if (stop_signal_received()) interrupted = quit = true;
    if (playback_.should_close()) quit = true;
    const bool changed = playback_.pick_picture();
    if (quit) break;
    update_title();
    present(changed);
  }
  LiveResult result = playback_.finish(interrupted);
  device_.close();  // the music stops at once
  // Cues placed and not written yet are written as the window closes.
  if (options_.cue_editor && options_.cue_editor->changed()) {
    std::string said;
    const bool saved = options_.cue_editor->save(said);
    std::fprintf(stderr, "vrede: %s\n", said.c_str());
    // Not lost all the same: the cues as placed, for a cue file by hand.
    if (!saved)
      for (const ShowCue& c : options_.cue_editor->cues())
        std::fprintf(stderr, "vrede: cue as placed: %u:%u %u\n", c.order, c.row, c.value);
  }
  return result;
}

}  // namespace

LiveResult run_live(void (*main_routine)(), const platform::MachineConfig& config, const LiveOptions& options,
                    const ConsoleFont& font) {
  LiveResult result;
  {
    LiveRun run(config, options, font);
    result = run.run(main_routine);
  }
  if (sdl_loaded()) SDL_Quit();
  return result;
}

}  // namespace host
