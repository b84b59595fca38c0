#include "host/playback.h"

#include <algorithm>
#include <cstdio>

#include "host/files/pending_file.h"
#include "host/frame_image.h"
#include "host/session.h"
#include "host/stop_signal.h"
#include "libvrede/audio_resampler.h"
#include "platform/clock_text.h"
#include "platform/console.h"
#include "platform/vga.h"
#include "player/player_state.h"

namespace host {

namespace {

// Emulated time runs while less than this much sound is waiting to be played:
// enough to ride out a busy moment of the host, little enough to feel at once.
constexpr double kSoundAheadSeconds = 0.08;
// The longest the machine's thread sleeps at a time while it waits for the
// sound to play (microseconds).
constexpr long kLongestSoundWait = 10000;
constexpr platform::Counts kSeekStep = 10ull * platform::kPitHz;
constexpr int kVolumeStep = 10, kLoudest = 400;
// How long the title bar shows a new volume, and what became of a screen saved.
constexpr auto kVolumeShown = std::chrono::seconds(2);
constexpr auto kScreenNoteShown = std::chrono::seconds(6);

std::string format_stamp(platform::Counts t) {
  std::string text = platform::clock_text(t, 3);
  text[text.find(':')] = 'm';
  return text + "s";
}

// The scenes started by `t`: those whose start is at or before it.
std::size_t scenes_started(const std::vector<Playback::SceneStart>& scenes, platform::Counts t) {
  return static_cast<std::size_t>(
      std::upper_bound(scenes.begin(), scenes.end(), t,
                       [](platform::Counts v, const Playback::SceneStart& s) { return v < s.time; }) -
      scenes.begin());
}

}  // namespace

std::string screenshot_name(platform::Counts t) { return "vrede-" + format_stamp(t) + ".png"; }

Playback::Playback(const platform::MachineConfig& config, const LiveOptions& options, const ConsoleFont& font,
                   PlaybackSound& sound)
    : options_(options), font_(font), config_(config), echo_(config.echo_console), sound_(sound),
      volume_(options.volume_percent) {
  config_.echo_console = false;  // echoed here, once, also when a seek replays it
  print_ = [](const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  };
  say_ = [](const std::string& message) { std::fprintf(stderr, "vrede: %s\n", message.c_str()); };
}

Playback::~Playback() {
  if (thread_.joinable()) finish(false);
}

void Playback::start(void (*main_routine)()) {
  thread_ = std::thread([this, main_routine] { worker(main_routine); });
}

LiveResult Playback::finish(bool interrupted) {
  stopping_ = true;
  {
    std::lock_guard lock(mutex_);
    if (machine_) machine_->request_stop();
  }
  if (thread_.joinable()) thread_.join();
  LiveResult result = result_;
  result.length = end_time_;
  result.clipped_samples = clipped_before_ + (resampler_ ? resampler_->clipped() : 0);
  result.screenshots = screenshots_;
  // Ctrl+C on the last screen only closes it: the run's own end stands.
  const bool ended_by_itself =
      finished_ && (result.end == LiveResult::End::program_ended || result.end == LiveResult::End::until_reached);
  if (interrupted && !ended_by_itself && result.end != LiveResult::End::failed)
    result.end = LiveResult::End::interrupted;
  return result;
}

// --- The machine's side ------------------------------------------------------

void Playback::on_frame(const platform::Frame& frame) {
  if (landing_) return;  // on the way to a seek's target: not shown
  std::lock_guard lock(mutex_);
  frames_.push(frame);
}

void Playback::on_audio(platform::Machine& machine, const std::int16_t* samples, std::size_t frames,
                        unsigned voices) {
  if (landing_ || !resampler_) return;
  audio_buffer_.clear();
  resampler_->set_volume(volume_);
  resampler_->feed(samples, frames, voices, audio_buffer_);
  sound_.queue(audio_buffer_.data(), audio_buffer_.size() / 2, machine.now());
}

// The program's text since the last echo (not what a replay writes again
// before its target).
void Playback::echo_console(platform::Machine& machine) {
  if (landing_) return;
  const std::string& text = machine.console().output();
  // A seek back to the start plays the program's text again: what an earlier
  // run has printed already is not printed twice.
  const std::size_t from = std::max(echoed_, printed_);
  if (echo_ && text.size() > from) print_(text.substr(from));
  echoed_ = text.size();
  printed_ = std::max(printed_, text.size());
}

void Playback::record_scene(platform::Machine& machine) {
  const std::uint8_t sync = player::player_state.sync_value;  // the show's own state, read on its flow
  if (sync == last_sync_) return;
  last_sync_ = sync;
  std::lock_guard lock(mutex_);
  scenes_.push_back({machine.now(), sync});
}

// The player's first row of the run: marked by its first tick.
void Playback::record_song_start(platform::Machine& machine) {
  const player::PlayerState& ps = player::player_state;  // the show's own state, read on its flow
  if (song_seen_ || !ps.first_tick) return;
  song_seen_ = true;
  std::lock_guard lock(mutex_);
  song_start_ = SongStart{machine.now(), ps.order, ps.row};
}

// The seek's target is reached: the picture there is shown, and the sound
// and the pace start again from it.
void Playback::land(platform::Machine& machine) {
  if (resampler_) clipped_before_ += resampler_->clipped();
  resampler_ = std::make_unique<vrede::AudioResampler>(sound_.rate(), volume_);
  sound_.restart(machine.now());
  landing_.reset();
  ++landing_number_;
  echoed_ = machine.console().output().size();
  std::lock_guard lock(mutex_);
  frames_.clear();
  landed_image_ = frames_.push(machine.vga().current_frame(machine.now())).serial;
  seeks_landed_ = seeks_asked_;
}

// Lands exactly at `t`, as the machine's scheduled events run: the same moment
// at which a headless snapshot at `t` is taken.
void Playback::schedule_landing(platform::Machine& machine, platform::Counts t) {
  const std::uint64_t number = landing_number_;
  machine.schedule(t, [this, &machine, number] {
    if (landing_number_ == number && landing_) land(machine);
  });
}

// A seek the window has asked for: on with this machine when the target lies
// ahead of where time is moving now, else a replay from power on.
void Playback::take_seek(platform::Machine& machine, platform::Counts t) {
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

// A landing at a scene: at its start, or past the first start after the target.
bool Playback::landed_by_scene(const platform::Machine& machine) {
  if (!landing_ || landing_->kind == Seek::Kind::time) return false;
  if (landing_->kind == Seek::Kind::scene) return machine.now() >= landing_->target;
  std::lock_guard lock(mutex_);
  return !scenes_.empty() && scenes_.back().time > landing_->target;
}

void Playback::press_waiting_keys(platform::Machine& machine, platform::Counts t) {
  std::lock_guard lock(mutex_);
  for (const platform::Key& key : keys_in_) {
    machine.keyboard().press(key);
    key_log_.push_back({t, key});
  }
  keys_in_.clear();
}

// Emulated time waits while enough sound is queued, taking seeks meanwhile.
void Playback::wait_for_sound(platform::Machine& machine, platform::Counts t) {
  while (true) {
    const double ahead = sound_.queued_seconds() - kSoundAheadSeconds;
    if (ahead <= 0) return;
    if (stopping_) throw platform::MachineStopped{};
    if (seek_waiting_) {
      take_seek(machine, t);
      if (landing_) return;
    }
    // For about as long as the sound ahead takes to play (a wake-up a
    // millisecond costs the host more than the emulation), though never so
    // long that a stop or a seek waits for it.
    std::this_thread::sleep_for(std::chrono::microseconds(std::clamp<long>(static_cast<long>(ahead * 1e6), 1000, kLongestSoundWait)));
  }
}

// Called whenever emulated time is about to move on to `t`.
void Playback::pace(platform::Machine& machine, platform::Counts t) {
  record_scene(machine);
  record_song_start(machine);
  if (landed_by_scene(machine)) land(machine);
  if (stopping_) throw platform::MachineStopped{};
  if (seek_waiting_) take_seek(machine, t);
  press_waiting_keys(machine, t);
  if (landing_) return;
  echo_console(machine);
  wait_for_sound(machine, t);
}

void Playback::connect(Session& session) {
  platform::Machine& machine = session.machine();
  session.on_audio([this, &machine](const std::int16_t* samples, std::size_t frames, unsigned voices) {
    on_audio(machine, samples, frames, voices);
  });
  session.on_pace([this, &machine](platform::Counts t) { pace(machine, t); });
  session.on_frame([this](const platform::Frame& f) { on_frame(f); });
  for (platform::Counts t : options_.key_times) session.press_at(t);
  for (const LoggedKey& logged : key_log_) session.press_at(logged.time, logged.key);
  if (options_.until) machine.set_deadline(*options_.until);
  // Said once, also when a seek replays the run past that time.
  if (options_.endless_at)
    machine.schedule(*options_.endless_at, [this] {
      if (endless_said_) return;
      endless_said_ = true;
      say_(options_.endless_message);
    });
}

// The screen as the run left it, shown from then on.
void Playback::keep_last_screen(platform::Machine& machine) {
  echo_console(machine);
  std::lock_guard lock(mutex_);
  last_.frame.store(machine.vga().current_frame(machine.now()));
  last_.drawn_number = ~0ull;
  end_time_ = machine.now();
  seeks_landed_ = seeks_asked_;
}

// How a run that has stopped ended, in the result.
Playback::Outcome Playback::classify(bool program_ended, int status) {
  std::lock_guard lock(mutex_);
  if (program_ended) {
    result_.status = status;
    result_.end = LiveResult::End::program_ended;
    return Outcome::ended;
  }
  // Stopped for a seek back: the show starts again.
  if (replay_) return Outcome::replay;
  // Stopped by the window's end, by a stop signal (whose handler stops the
  // machine at once), or at --until.
  if (stopping_)
    result_.end = LiveResult::End::closed;
  else if (stop_signal_received())
    result_.end = LiveResult::End::interrupted;
  else
    result_.end = LiveResult::End::until_reached;
  return Outcome::stopped;
}

// One machine from power on; `start`: the seek it replays to, unpaced and
// unheard until there.
Playback::Outcome Playback::run_machine(void (*main_routine)(), const std::optional<Seek>& start) {
  // Keys pressed after the target belong to a future that the seek undoes.
  if (start) std::erase_if(key_log_, [&](const LoggedKey& k) { return k.time > start->target; });
  {
    std::lock_guard lock(mutex_);
    scenes_.clear();
    song_start_.reset();
  }
  song_seen_ = false;
  // The session starts the program's state as at power on.
  last_sync_ = player::PlayerState{}.sync_value;
  echoed_ = 0;
  replay_.reset();
  Session session(config_);
  platform::Machine& machine = session.machine();
  connect(session);
  ++landing_number_;
  landing_ = start;
  if (!start || (start->kind != Seek::Kind::next_scene && start->target == 0)) {
    land(machine);  // from power on
  } else if (start->kind == Seek::Kind::time) {
    schedule_landing(machine, start->target);
  }
  {
    std::lock_guard lock(mutex_);
    machine_ = &machine;
  }
  Outcome outcome = Outcome::ended;
  {
    StopSignalWatch watch(&machine);
    try {
      const Session::End end = session.run(main_routine);
      outcome = classify(end.program_ended, end.status);
    } catch (const std::exception& e) {
      std::lock_guard lock(mutex_);
      result_.end = LiveResult::End::failed;
      result_.error = e.what();
      outcome = Outcome::failed;
    }
  }
  if (outcome != Outcome::replay) {
    // A seek past the end ends here: the sound starts again at the end.
    if (landing_) {
      landing_.reset();
      sound_.restart(machine.now());
    }
    keep_last_screen(machine);
  }
  {
    std::lock_guard lock(mutex_);
    machine_ = nullptr;
  }
  return outcome;
}

// After the program's end: waits for a seek back (true, in `start`) or the
// window's end (false). A seek to a next scene has nowhere to go.
bool Playback::wait_for_seek_back(std::optional<Seek>& start) {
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
  return start.has_value();
}

void Playback::worker(void (*main_routine)()) {
  std::optional<Seek> start;
  while (true) {
    const Outcome outcome = run_machine(main_routine, start);
    if (outcome == Outcome::replay) {
      start = replay_;
      continue;
    }
    finished_ = true;
    // The last screen stays; a seek back plays the show again.
    if (outcome != Outcome::ended || !wait_for_seek_back(start)) return;
    finished_ = false;
  }
}

// --- The window's side -------------------------------------------------------

bool Playback::pick_picture() {
  std::lock_guard lock(mutex_);
  const platform::Counts playing = sound_.playing_time();
  if (finished_ && (playing >= end_time_ || sound_.queued_seconds() == 0)) {
    // Retraces go on at 70.086 Hz after the program's end.
    auto now = std::chrono::steady_clock::now();
    if (last_.drawn_number == ~0ull) last_.shown_since = now;
    auto us = std::chrono::duration_cast<std::chrono::microseconds>(now - last_.shown_since).count();
    platform::Frame f = last_.frame.view();
    f.number += static_cast<std::uint64_t>(us) * 70086 / 1000000000;
    if (f.number == last_.drawn_number) return false;
    frame_image(f, font_, shown_);
    shown_frame_.reset();
    last_.drawn_number = f.number;
    shown_number_ = ~0ull;
    shown_time_ = end_time_;
    return true;
  }
  // The newest frame that has started by the time of the sound heard now.
  const FrameQueue::Entry* newest = frames_.newest_by(playing);
  if (!newest || newest->serial == shown_number_) return false;
  shown_number_ = newest->serial;
  shown_time_ = newest->frame.time;
  // The picture shown already (most retraces of a still scene): nothing to
  // convert, and nothing new to draw.
  const platform::Frame frame = newest->frame.view();
  if (shown_frame_ && shown_frame_->same_picture(frame)) return false;
  frame_image(frame, font_, shown_);
  if (!shown_frame_) shown_frame_.emplace();
  shown_frame_->store(frame);
  return true;
}

bool Playback::should_close() const {
  if (!finished_) return false;
  std::lock_guard lock(mutex_);
  if (result_.end == LiveResult::End::failed) return true;
  // --until ends the run once the sound up to that time has been heard.
  return result_.end == LiveResult::End::until_reached &&
         (sound_.playing_time() >= end_time_ || sound_.queued_seconds() == 0);
}

std::vector<Playback::SceneStart> Playback::scenes() const {
  std::lock_guard lock(mutex_);
  return scenes_;
}

// The seek a key asks for, from the time `from`; none when there is nowhere
// to go (a previous scene before the first).
std::optional<Playback::Seek> Playback::seek_for(PlayerKey key, platform::Counts from) const {
  Seek seek;
  switch (key) {
    case PlayerKey::back:
      seek.target = from > kSeekStep ? from - kSeekStep : 0;
      return seek;
    case PlayerKey::forward:
      seek.target = from + kSeekStep;
      return seek;
    case PlayerKey::start:
      seek.target = 0;
      return seek;
    case PlayerKey::previous_scene: {
      // The scene shown is the last one started by now; the one before it
      // started at the change before (the first at power on).
      const std::size_t index = scenes_started(scenes_, from);
      if (index >= 2) {
        seek.kind = Seek::Kind::scene;
        seek.target = scenes_[index - 2].time;
      }
      return seek;
    }
    case PlayerKey::next_scene: {
      const std::size_t index = scenes_started(scenes_, from);
      seek.kind = index == scenes_.size() ? Seek::Kind::next_scene : Seek::Kind::scene;
      seek.target = index == scenes_.size() ? from : scenes_[index].time;
      return seek;
    }
    default:
      return std::nullopt;
  }
}

// Where a seek goes from: the time shown, or the target of a seek still under
// way (not landed, or landed on a picture the window has not shown yet), so
// that two quick presses of Right go on 20 seconds.
void Playback::seek_to(platform::Counts target) {
  std::lock_guard lock(mutex_);
  seek_ = Seek{Seek::Kind::time, target};
  seek_base_ = target;
  ++seeks_asked_;
  seek_waiting_ = true;
}

std::optional<Playback::SongStart> Playback::song_start() const {
  std::lock_guard lock(mutex_);
  return song_start_;
}

void Playback::ask_seek(PlayerKey key) {
  std::lock_guard lock(mutex_);
  const bool under_way = seeks_landed_ != seeks_asked_ || shown_number_ < landed_image_;
  const std::optional<Seek> seek = seek_for(key, under_way ? seek_base_ : shown_time_);
  if (!seek) return;
  seek_ = seek;
  seek_base_ = seek->target;
  ++seeks_asked_;
  seek_waiting_ = true;
}

// The screen shown, at its own size, under a name with its time; a name
// already taken gets a number.
void Playback::save_screen() {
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
    say_("saved the screen at " + platform::clock_text(shown_time_, 1) + " as " + path.string());
    screenshots_.push_back(path);
    screen_note_ = "saved " + path.filename().string();
  } else {
    say_(error);
    // The title bar has room for the file's name, not its folder's.
    const std::string where = path.string();
    screen_note_ = "screen not saved: " +
                   (error.rfind(where, 0) == 0 ? path.filename().string() + error.substr(where.size()) : error);
  }
  screen_noted_ = std::chrono::steady_clock::now();
}

void Playback::press(PlayerKey key) {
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

void Playback::press_for_program(const platform::Key& key) {
  std::lock_guard lock(mutex_);
  keys_in_.push_back(key);
}

std::string Playback::title() {
  const platform::Counts t = shown_time_;
  std::size_t scene = 0;
  {
    std::lock_guard lock(mutex_);
    scene = scenes_started(scenes_, t);
  }
  std::string title = "VREDE  " + platform::clock_text(t, 0) + "  scene " + std::to_string(scene);
  if (paused_) title += "  paused";
  if (std::chrono::steady_clock::now() - volume_changed_ < kVolumeShown)
    title += "  volume " + std::to_string(volume_) + "%";
  if (!screen_note_.empty() && std::chrono::steady_clock::now() - screen_noted_ < kScreenNoteShown)
    title += "  " + screen_note_;
  return title;
}

}  // namespace host
