#include "host/live.h"

#include "host/sdl_library.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "libvrede/audio_resampler.h"
#include "host/display.h"
#include "host/frame_image.h"
#include "host/help_overlay.h"
#include "host/key_map.h"
#include "host/files/pending_file.h"
#include "host/player_keys.h"
#include "host/files/png_file.h"
#include "host/progress.h"
#include "host/sound_device.h"
#include "host/stop_signal.h"
#include "platform/clock_text.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/vga.h"
#include "player/player_state.h"

namespace host {

namespace {

// Emulated time runs while less than this much sound is waiting to be played:
// enough to ride out a busy moment of the host, little enough to feel at once.
constexpr double kSoundAheadSeconds = 0.08;
// Frames kept for the picture to follow the sound being heard (about 0.45 s).
constexpr std::size_t kFramesKept = 32;
// The pace of a show without a card: the machine's silence comes at this rate.
constexpr int kSilentRate = 44100;
constexpr platform::Counts kSeekStep = 10ull * platform::kPitHz;
constexpr int kVolumeStep = 10, kLoudest = 400;
// How long the title bar shows a new volume, and what became of a screen saved.
constexpr auto kVolumeShown = std::chrono::seconds(2);
constexpr auto kScreenNoteShown = std::chrono::seconds(6);

struct TimedImage {
  platform::Counts time = 0;
  std::uint64_t number = 0;
  RgbImage image;
};

// A seek asked for by the window, carried out on the machine's flow.
struct Seek {
  enum class Kind {
    time,        // exactly at `target`, as a headless snapshot at that time sees it
    scene,       // at the scene that starts at `target` (where the sync value changed)
    next_scene,  // at the first scene that starts after `target`, not seen yet
  } kind = Kind::time;
  platform::Counts target = 0;
};

// A scene begins where the music's sync value changes.
struct SceneStart {
  platform::Counts time;
  std::uint8_t sync;
};

// A key the user pressed for the program, with the emulated time it came at,
// so that a replay presses it at the same moment.
struct LoggedKey {
  platform::Counts time;
  platform::Key key;
};

class LiveRun {
 public:
  LiveRun(const platform::MachineConfig& config, const LiveOptions& options, const ConsoleFont& font)
      : options_(options), font_(font), config_(config), echo_(config.echo_console), volume_(options.volume_percent) {
    config_.echo_console = false;  // echoed here, once, also when a seek replays it
  }
  LiveResult run(void (*main_routine)());

 private:
  // The window's side.
  bool open(std::string& error, bool& unavailable);
  void on_player_key(PlayerKey key);
  void ask_seek(PlayerKey key);
  void save_screen();
  void update_title();
  // Picks the picture that goes with the sound heard now; true when it changed.
  bool pick_picture();

  // The machine's side.
  void worker(void (*main_routine)());
  enum class Outcome { replay, ended, stopped, failed };
  Outcome run_machine(void (*main_routine)(), const std::optional<Seek>& start);
  void connect(platform::Machine& machine);
  void pace(platform::Machine& machine, platform::Counts t);
  void take_seek(platform::Machine& machine, platform::Counts t);
  void schedule_landing(platform::Machine& machine, platform::Counts t);
  void land(platform::Machine& machine);
  void record_scene(platform::Machine& machine);
  void on_frame(const platform::Frame& frame);
  void echo_console(platform::Machine& machine);
  void keep_last_screen(platform::Machine& machine);

  const LiveOptions& options_;
  const ConsoleFont& font_;
  platform::MachineConfig config_;
  const bool echo_;  // the program's text goes to standard output
  Display display_;
  SoundDevice sound_;
  std::atomic<int> volume_;

  // The machine's side only.
  std::unique_ptr<vrede::AudioResampler> resampler_;
  std::uint64_t clipped_before_ = 0;  // by the resamplers of earlier landings
  std::vector<std::int16_t> audio_buffer_;
  std::vector<LoggedKey> key_log_;
  std::optional<Seek> landing_;       // while set, the machine runs on unpaced and unheard
  std::uint64_t landing_number_ = 0;  // tells a scheduled landing that is still wanted
  std::optional<Seek> replay_;        // the seek that stopped the machine to start again
  std::uint8_t last_sync_ = 0;
  std::size_t echoed_ = 0;
  std::size_t printed_ = 0;  // the furthest the program's text has been printed, in any run
  bool endless_said_ = false;  // the message of a show that cannot end is out

  std::mutex mutex_;
  platform::Machine* machine_ = nullptr;  // the running machine, for a stop
  std::deque<TimedImage> frames_;         // recent frames, oldest first
  std::deque<TimedImage> spare_;          // recycled images
  std::uint64_t image_number_ = 0;        // numbers each image handed to the window
  std::optional<Seek> seek_;              // asked for, not yet taken
  std::uint64_t seeks_asked_ = 0, seeks_landed_ = 0;
  std::uint64_t landed_image_ = 0;        // the number of the image a seek last landed on
  std::deque<platform::Key> keys_in_;     // for the program, not yet pressed
  std::vector<SceneStart> scenes_;        // the scene starts of this run so far
  // The last screen, kept as the VGA holds it, so that its cursor goes on blinking.
  struct LastScreen {
    std::vector<std::uint8_t> pixels, text, dac;
    platform::Frame frame{};
    std::chrono::steady_clock::time_point shown_since;
    std::uint64_t drawn_number = ~0ull;
  } last_;
  platform::Counts end_time_ = 0;
  std::atomic<bool> seek_waiting_{false};
  std::atomic<bool> finished_{false};
  std::atomic<bool> stopping_{false};
  LiveResult result_;

  // The window's side only.
  RgbImage shown_, overlaid_;
  std::uint64_t shown_number_ = 0;
  platform::Counts shown_time_ = 0;
  bool paused_ = false, help_ = false;
  platform::Counts seek_base_ = 0;  // the target of the last seek, while it is under way
  std::chrono::steady_clock::time_point volume_changed_{};
  std::string screen_note_;  // "saved NAME", or why the screen could not be saved
  std::chrono::steady_clock::time_point screen_noted_{};
  std::string title_;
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
  if (config_.card && !sound_.open(no_sound)) {
    // The card plays as ever, so the show keeps its music's timing; what it
    // makes is heard by nobody, at the pace of the host's clock.
    std::fprintf(stderr, "vrede: %s: the show plays in silence\n", no_sound.c_str());
    sound_.open_silent(kSilentRate);
  } else if (!config_.card) {
    // No card, no sound: the show keeps its time by the host's clock.
    sound_.open_silent(kSilentRate);
  }
  if (!display_.open("VREDE", options_.scale, options_.fullscreen, error)) return false;
  unavailable = false;
  return true;
}

// --- The machine's side ------------------------------------------------------

void LiveRun::on_frame(const platform::Frame& frame) {
  if (landing_) return;  // on the way to a seek's target: not shown
  std::lock_guard lock(mutex_);
  TimedImage slot;
  if (!spare_.empty()) {
    slot = std::move(spare_.front());
    spare_.pop_front();
  } else if (frames_.size() >= kFramesKept) {
    slot = std::move(frames_.front());
    frames_.pop_front();
  }
  slot.time = frame.time;
  slot.number = ++image_number_;
  frame_image(frame, font_, slot.image);
  frames_.push_back(std::move(slot));
}

// The program's text since the last echo (not what a replay writes again
// before its target).
void LiveRun::echo_console(platform::Machine& machine) {
  if (landing_) return;
  const std::string& text = machine.console().output();
  // A seek back to the start plays the program's text again: what an earlier
  // run has printed already is not printed twice.
  const std::size_t from = std::max(echoed_, printed_);
  if (echo_ && text.size() > from) {
    std::fwrite(text.data() + from, 1, text.size() - from, stdout);
    std::fflush(stdout);
  }
  echoed_ = text.size();
  printed_ = std::max(printed_, text.size());
}

void LiveRun::record_scene(platform::Machine& machine) {
  const std::uint8_t sync = player::player_state.sync_value;
  if (sync == last_sync_) return;
  last_sync_ = sync;
  std::lock_guard lock(mutex_);
  scenes_.push_back({machine.now(), sync});
}

// The seek's target is reached: the picture there is shown, and the sound
// and the pace start again from it.
void LiveRun::land(platform::Machine& machine) {
  TimedImage slot;
  slot.time = machine.now();
  frame_image(machine.vga().current_frame(machine.now()), font_, slot.image);
  if (resampler_) clipped_before_ += resampler_->clipped();
  resampler_ = std::make_unique<vrede::AudioResampler>(sound_.rate(), volume_);
  sound_.restart(machine.now());
  landing_.reset();
  ++landing_number_;
  echoed_ = machine.console().output().size();
  std::lock_guard lock(mutex_);
  for (auto& f : frames_) spare_.push_back(std::move(f));
  frames_.clear();
  slot.number = ++image_number_;
  landed_image_ = slot.number;
  frames_.push_back(std::move(slot));
  seeks_landed_ = seeks_asked_;
}

// Lands exactly at `t`, as the machine's scheduled events run: the same moment
// at which a headless snapshot at `t` is taken.
void LiveRun::schedule_landing(platform::Machine& machine, platform::Counts t) {
  const std::uint64_t number = landing_number_;
  machine.schedule(t, [this, &machine, number] {
    if (landing_number_ == number && landing_) land(machine);
  });
}

// A seek the window has asked for: on with this machine when the target lies
// ahead of where time is moving now, else a replay from power on.
void LiveRun::take_seek(platform::Machine& machine, platform::Counts t) {
  std::optional<Seek> seek;
  {
    std::lock_guard lock(mutex_);
    seek.swap(seek_);
    seek_waiting_ = false;
  }
  if (!seek) return;
  ++landing_number_;  // a landing still scheduled for an earlier seek is not wanted
  bool ahead = false;
  switch (seek->kind) {
    case Seek::Kind::time:
      ahead = seek->target >= t;
      break;
    case Seek::Kind::scene:
      ahead = seek->target > machine.now();
      break;
    case Seek::Kind::next_scene:
      ahead = true;
      break;
  }
  if (!ahead) {
    replay_ = seek;
    throw platform::MachineStopped{};
  }
  landing_ = seek;
  if (seek->kind == Seek::Kind::time) schedule_landing(machine, seek->target);
}

// Called whenever emulated time is about to move on to `t`.
void LiveRun::pace(platform::Machine& machine, platform::Counts t) {
  record_scene(machine);
  if (landing_ && landing_->kind != Seek::Kind::time) {
    bool there = false;
    if (landing_->kind == Seek::Kind::scene) {
      there = machine.now() >= landing_->target;
    } else {
      std::lock_guard lock(mutex_);
      there = !scenes_.empty() && scenes_.back().time > landing_->target;
    }
    if (there) land(machine);
  }
  if (stopping_) throw platform::MachineStopped{};
  if (seek_waiting_) take_seek(machine, t);
  {
    std::lock_guard lock(mutex_);
    for (const platform::Key& key : keys_in_) {
      machine.keyboard().press(key);
      key_log_.push_back({t, key});
    }
    keys_in_.clear();
  }
  if (landing_) return;
  echo_console(machine);
  while (sound_.queued_seconds() > kSoundAheadSeconds) {
    if (stopping_) throw platform::MachineStopped{};
    if (seek_waiting_) {
      take_seek(machine, t);
      if (landing_) return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void LiveRun::connect(platform::Machine& machine) {
  machine.set_audio_sink([this, &machine](const std::int16_t* samples, std::size_t frames, unsigned voices) {
    if (landing_ || !resampler_) return;
    audio_buffer_.clear();
    resampler_->set_volume(volume_);
    resampler_->feed(samples, frames, voices, audio_buffer_);
    sound_.queue(audio_buffer_.data(), audio_buffer_.size() / 2, machine.now());
  });
  machine.set_pacer([this, &machine](platform::Counts t) { pace(machine, t); });
  machine.vga().set_frame_sink([this](const platform::Frame& f) { on_frame(f); });
  for (platform::Counts t : options_.key_times)
    machine.schedule(t, [&machine] { machine.keyboard().press(platform::Key{}); });
  for (const LoggedKey& logged : key_log_)
    machine.schedule(logged.time, [&machine, key = logged.key] { machine.keyboard().press(key); });
  if (options_.until) machine.set_deadline(*options_.until);
  // Said once, also when a seek replays the run past that time.
  if (options_.endless_at)
    machine.schedule(*options_.endless_at, [this] {
      if (endless_said_) return;
      endless_said_ = true;
      std::fprintf(stderr, "vrede: %s\n", options_.endless_message.c_str());
    });
}

// The screen as the run left it, shown from then on.
void LiveRun::keep_last_screen(platform::Machine& machine) {
  echo_console(machine);
  std::lock_guard lock(mutex_);
  platform::Frame f = machine.vga().current_frame(machine.now());
  last_.pixels.assign(f.pixels, f.pixels + platform::Vga::kWidth * platform::Vga::kHeight);
  last_.text.assign(f.text, f.text + 2 * platform::Vga::kTextColumns * platform::Vga::kTextRows);
  last_.dac.assign(f.dac, f.dac + 768);
  f.pixels = last_.pixels.data();
  f.text = last_.text.data();
  f.dac = last_.dac.data();
  last_.frame = f;
  last_.drawn_number = ~0ull;
  end_time_ = machine.now();
  seeks_landed_ = seeks_asked_;
}

// One machine from power on; `start`: the seek it replays to, unpaced and
// unheard until there.
LiveRun::Outcome LiveRun::run_machine(void (*main_routine)(), const std::optional<Seek>& start) {
  // Keys pressed after the target belong to a future that the seek undoes.
  if (start)
    std::erase_if(key_log_, [&](const LoggedKey& k) { return k.time > start->target; });
  {
    std::lock_guard lock(mutex_);
    scenes_.clear();
  }
  // The player's state lives on from an earlier run; it starts as at power on.
  player::player_reset_state();
  last_sync_ = player::player_state.sync_value;
  echoed_ = 0;
  replay_.reset();
  auto machine = std::make_unique<platform::Machine>(config_);
  connect(*machine);
  ++landing_number_;
  landing_ = start;
  if (!start || (start->kind != Seek::Kind::next_scene && start->target == 0)) {
    land(*machine);  // from power on
  } else if (start->kind == Seek::Kind::time) {
    schedule_landing(*machine, start->target);
  }
  {
    std::lock_guard lock(mutex_);
    machine_ = machine.get();
  }
  Outcome outcome = Outcome::ended;
  {
    StopSignalWatch watch(machine.get());
    try {
      result_.status = machine->run(main_routine);
      result_.end = LiveResult::End::program_ended;
    } catch (const platform::MachineStopped&) {
      // Stopped for a seek, by the window's end, by a stop signal (whose
      // handler stops the machine at once), or at --until.
      if (replay_)
        outcome = Outcome::replay;
      else if (stopping_)
        result_.end = LiveResult::End::closed;
      else if (stop_signal_received())
        result_.end = LiveResult::End::interrupted;
      else
        result_.end = LiveResult::End::until_reached;
      if (outcome != Outcome::replay) outcome = Outcome::stopped;
    } catch (const std::exception& e) {
      result_.end = LiveResult::End::failed;
      result_.error = e.what();
      outcome = Outcome::failed;
    }
  }
  if (outcome != Outcome::replay) {
    // A seek past the end ends here: the sound starts again at the end.
    if (landing_) {
      landing_.reset();
      sound_.restart(machine->now());
    }
    keep_last_screen(*machine);
  }
  {
    std::lock_guard lock(mutex_);
    machine_ = nullptr;
  }
  return outcome;
}

void LiveRun::worker(void (*main_routine)()) {
  std::optional<Seek> start;
  while (true) {
    Outcome outcome = run_machine(main_routine, start);
    if (outcome == Outcome::replay) {
      start = replay_;
      continue;
    }
    finished_ = true;
    if (outcome != Outcome::ended) return;
    // The last screen stays; a seek back plays the show again.
    start.reset();
    while (!stopping_ && !start) {
      if (seek_waiting_) {
        std::lock_guard lock(mutex_);
        if (seek_ && seek_->kind != Seek::Kind::next_scene) start = seek_;
        seek_.reset();
        seek_waiting_ = false;
        if (!start) seeks_landed_ = seeks_asked_;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!start) return;
    finished_ = false;
  }
}

// --- The window's side -------------------------------------------------------

bool LiveRun::pick_picture() {
  std::lock_guard lock(mutex_);
  platform::Counts playing = sound_.playing_time();
  if (finished_ && (playing >= end_time_ || sound_.queued_seconds() == 0)) {
    // Retraces go on at 70.086 Hz after the program's end.
    auto now = std::chrono::steady_clock::now();
    if (last_.drawn_number == ~0ull) last_.shown_since = now;
    auto us = std::chrono::duration_cast<std::chrono::microseconds>(now - last_.shown_since).count();
    platform::Frame f = last_.frame;
    f.number += static_cast<std::uint64_t>(us) * 70086 / 1000000000;
    if (f.number == last_.drawn_number) return false;
    frame_image(f, font_, shown_);
    last_.drawn_number = f.number;
    shown_number_ = ~0ull;
    shown_time_ = end_time_;
    return true;
  }
  // The newest frame that has started by the time of the sound heard now.
  auto newest = frames_.end();
  for (auto it = frames_.begin(); it != frames_.end() && it->time <= playing; ++it) newest = it;
  if (newest == frames_.end() || newest->number == shown_number_) return false;
  std::swap(shown_, newest->image);
  shown_number_ = newest->number;
  shown_time_ = newest->time;
  ++newest;
  while (frames_.begin() != newest) {
    spare_.push_back(std::move(frames_.front()));
    frames_.pop_front();
  }
  return true;
}

// Where a seek goes from: the time shown, or the target of a seek still under
// way (not landed, or landed on a picture the window has not shown yet), so
// that two quick presses of Right go on 20 seconds.
void LiveRun::ask_seek(PlayerKey key) {
  std::lock_guard lock(mutex_);
  const bool under_way = seeks_landed_ != seeks_asked_ || shown_number_ < landed_image_;
  const platform::Counts from = under_way ? seek_base_ : shown_time_;
  Seek seek;
  switch (key) {
    case PlayerKey::back:
      seek.target = from > kSeekStep ? from - kSeekStep : 0;
      break;
    case PlayerKey::forward:
      seek.target = from + kSeekStep;
      break;
    case PlayerKey::start:
      seek.target = 0;
      break;
    case PlayerKey::previous_scene: {
      // The scene shown is the last one started by now; the one before it
      // started at the change before (the first at power on).
      auto current = std::upper_bound(scenes_.begin(), scenes_.end(), from,
                                       [](platform::Counts t, const SceneStart& s) { return t < s.time; });
      std::size_t index = static_cast<std::size_t>(current - scenes_.begin());  // scenes started by `from`
      if (index >= 2) {
        seek.kind = Seek::Kind::scene;
        seek.target = scenes_[index - 2].time;
      }
      break;
    }
    case PlayerKey::next_scene: {
      auto next = std::upper_bound(scenes_.begin(), scenes_.end(), from,
                                   [](platform::Counts t, const SceneStart& s) { return t < s.time; });
      seek.kind = next == scenes_.end() ? Seek::Kind::next_scene : Seek::Kind::scene;
      seek.target = next == scenes_.end() ? from : next->time;
      break;
    }
    default:
      return;
  }
  seek_ = seek;
  seek_base_ = seek.target;
  ++seeks_asked_;
  seek_waiting_ = true;
}

// "1m05.250s": the emulated time to the millisecond, with letters for the
// colon (which not every file system takes in a name) and the unit.
std::string format_stamp(platform::Counts t) {
  std::string text = platform::clock_text(t, 3);
  text[text.find(':')] = 'm';
  return text + "s";
}

// The screen shown, at its own size, under a name with its time; a name
// already taken gets a number.
void LiveRun::save_screen() {
  if (shown_.width == 0) return;
  const std::string name = screenshot_name(shown_time_);
  std::filesystem::path path = options_.screenshot_folder / name;
  std::error_code ec;
  for (int n = 2; std::filesystem::exists(path, ec); ++n)
    path = options_.screenshot_folder / (name.substr(0, name.size() - 4) + "-" + std::to_string(n) + ".png");
  PendingFile pending;
  std::string error;
  if (pending.create(path, error) && write_png(pending.temporary_path(), path.string(), shown_, error) &&
      pending.commit(error)) {
    std::fprintf(stderr, "vrede: saved the screen at %s as %s\n", platform::clock_text(shown_time_, 1).c_str(),
                 path.string().c_str());
    result_.screenshots.push_back(path);
    screen_note_ = "saved " + path.filename().string();
  } else {
    std::fprintf(stderr, "vrede: %s\n", error.c_str());
    // The title bar has room for the file's name, not its folder's.
    const std::string where = path.string();
    screen_note_ = "screen not saved: " +
                   (error.rfind(where, 0) == 0 ? path.filename().string() + error.substr(where.size()) : error);
  }
  screen_noted_ = std::chrono::steady_clock::now();
}

void LiveRun::on_player_key(PlayerKey key) {
  switch (key) {
    case PlayerKey::pause:
      paused_ = !paused_;
      sound_.set_paused(paused_);
      break;
    case PlayerKey::save_screen:
      save_screen();
      break;
    case PlayerKey::louder:
    case PlayerKey::quieter:
      volume_ = std::clamp(volume_ + (key == PlayerKey::louder ? kVolumeStep : -kVolumeStep), 0, kLoudest);
      volume_changed_ = std::chrono::steady_clock::now();
      break;
    case PlayerKey::help:
      help_ = !help_;
      break;
    default:
      ask_seek(key);
      break;
  }
}

// "VREDE  1:05  scene 12", with "paused", and for a moment a new volume and
// what became of a screen saved by F12.
void LiveRun::update_title() {
  platform::Counts t = shown_time_;
  std::size_t scene = 0;
  {
    std::lock_guard lock(mutex_);
    scene = static_cast<std::size_t>(
        std::upper_bound(scenes_.begin(), scenes_.end(), t,
                         [](platform::Counts v, const SceneStart& s) { return v < s.time; }) -
        scenes_.begin());
  }
  std::string title = "VREDE  " + platform::clock_text(t, 0) + "  scene " + std::to_string(scene);
  if (paused_) title += "  paused";
  if (std::chrono::steady_clock::now() - volume_changed_ < kVolumeShown)
    title += "  volume " + std::to_string(volume_) + "%";
  if (!screen_note_.empty() && std::chrono::steady_clock::now() - screen_noted_ < kScreenNoteShown)
    title += "  " + screen_note_;
  if (title != title_) {
    SDL_SetWindowTitle(display_.window(), title.c_str());
    title_ = title;
  }
}

LiveResult LiveRun::run(void (*main_routine)()) {
  bool unavailable = false;
  if (!open(result_.error, unavailable)) {
    result_.end = unavailable ? LiveResult::End::unavailable : LiveResult::End::failed;
    return result_;
  }
  std::thread thread([this, main_routine] { worker(main_routine); });

  bool quit = false, interrupted = false;
  bool ended_before_quit = false;  // the run had ended (the program's end or --until) when the user quit
  bool help_drawn = false;         // the window holds the picture with the key list
  while (!quit) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
      if (event.type == SDL_QUIT) quit = true;
      if (event.type != SDL_KEYDOWN) continue;
      const SDL_Keysym& key = event.key.keysym;
      bool alt = (key.mod & KMOD_ALT) != 0;
      const PlayerKey player = player_key(key);
      if (key.scancode == SDL_SCANCODE_F11 ||
          (alt && (key.scancode == SDL_SCANCODE_RETURN || key.scancode == SDL_SCANCODE_KP_ENTER))) {
        if (!event.key.repeat) display_.toggle_fullscreen();
      } else if ((key.mod & KMOD_CTRL) && key.scancode == SDL_SCANCODE_C) {
        interrupted = quit = true;  // as DOS ends a program on Ctrl+C
      } else if (player != PlayerKey::none) {
        // Held down, only the volume goes on changing.
        if (!event.key.repeat || player == PlayerKey::louder || player == PlayerKey::quieter)
          on_player_key(player);
      } else if (finished_) {
        // The last screen stays until a key is pressed (a modifier alone is none).
        if (!is_modifier_key(key.scancode)) quit = true;
      } else if (!event.key.repeat) {
        if (auto pc = pc_key(key)) {
          std::lock_guard lock(mutex_);
          keys_in_.push_back(*pc);
        }
      }
    }
    if (stop_signal_received()) interrupted = quit = true;
    if (finished_ && result_.end == LiveResult::End::failed) quit = true;
    // --until ends the run once the sound up to that time has been heard.
    if (finished_ && result_.end == LiveResult::End::until_reached &&
        (sound_.playing_time() >= end_time_ || sound_.queued_seconds() == 0))
      quit = true;
    if (quit)
      ended_before_quit = finished_ && (result_.end == LiveResult::End::program_ended ||
                                        result_.end == LiveResult::End::until_reached);
    bool changed = pick_picture();
    if (quit) break;
    update_title();
    if (help_) {
      if (changed || !help_drawn) {
        overlaid_ = shown_;
        if (overlaid_.width > 0) draw_help_overlay(overlaid_, font_);
      }
      display_.present(overlaid_, changed || !help_drawn);
      help_drawn = true;
    } else {
      display_.present(shown_, changed || help_drawn);
      help_drawn = false;
    }
  }

  stopping_ = true;
  {
    std::lock_guard lock(mutex_);
    if (machine_) machine_->request_stop();
  }
  thread.join();
  sound_.close();  // the music stops at once
  result_.length = end_time_;
  result_.clipped_samples = clipped_before_ + (resampler_ ? resampler_->clipped() : 0);
  // Ctrl+C on the last screen only closes it: the run's own end stands.
  if (interrupted && !ended_before_quit && result_.end != LiveResult::End::failed)
    result_.end = LiveResult::End::interrupted;
  return result_;
}

}  // namespace

std::string screenshot_name(platform::Counts t) { return "vrede-" + format_stamp(t) + ".png"; }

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
