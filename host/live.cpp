#include "host/live.h"

#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "libvrede/audio_resampler.h"
#include "host/display.h"
#include "host/frame_image.h"
#include "host/key_map.h"
#include "host/sound_device.h"
#include "host/stop_signal.h"
#include "platform/keyboard.h"
#include "platform/vga.h"

namespace host {

namespace {

// Emulated time runs while less than this much sound is waiting to be played:
// enough to ride out a busy moment of the host, little enough to feel at once.
constexpr double kSoundAheadSeconds = 0.08;
// Frames kept for the picture to follow the sound being heard (about 0.45 s).
constexpr std::size_t kFramesKept = 32;

struct TimedImage {
  platform::Counts time = 0;
  std::uint64_t number = 0;
  RgbImage image;
};

class LiveRun {
 public:
  LiveRun(const platform::MachineConfig& config, const LiveOptions& options, const ConsoleFont& font)
      : options_(options), font_(font), machine_(config) {}
  LiveResult run(void (*main_routine)());

 private:
  bool open(std::string& error, bool& unavailable);
  void connect();
  void worker(void (*main_routine)());
  void on_frame(const platform::Frame& frame);
  // Picks the picture that goes with the sound heard now; true when it changed.
  bool pick_picture(RgbImage& shown, std::uint64_t& shown_number);

  const LiveOptions& options_;
  const ConsoleFont& font_;
  platform::Machine machine_;
  Display display_;
  SoundDevice sound_;
  std::unique_ptr<vrede::AudioResampler> resampler_;
  std::vector<std::int16_t> audio_buffer_;

  std::mutex mutex_;
  std::deque<TimedImage> frames_;  // recent frames, oldest first
  std::deque<TimedImage> spare_;   // recycled images
  // The last screen, kept as the VGA holds it, so that its cursor goes on blinking.
  struct LastScreen {
    std::vector<std::uint8_t> pixels, text, dac;
    platform::Frame frame{};
    std::chrono::steady_clock::time_point shown_since;
    std::uint64_t drawn_number = ~0ull;
  } last_;
  platform::Counts end_time_ = 0;
  std::atomic<bool> finished_{false};
  std::atomic<bool> stopping_{false};
  LiveResult result_;
};

bool LiveRun::open(std::string& error, bool& unavailable) {
  unavailable = true;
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
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error = std::string("no sound device (") + SDL_GetError() + ")";
    return false;
  }
  if (!sound_.open(error)) return false;
  if (!display_.open("VREDE", options_.scale, options_.fullscreen, error)) return false;
  unavailable = false;
  resampler_ = std::make_unique<vrede::AudioResampler>(sound_.rate(), options_.volume_percent);
  return true;
}

void LiveRun::on_frame(const platform::Frame& frame) {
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
  slot.number = frame.number;
  frame_image(frame, font_, slot.image);
  frames_.push_back(std::move(slot));
}

void LiveRun::connect() {
  machine_.set_audio_sink([this](const std::int16_t* samples, std::size_t frames, unsigned voices) {
    audio_buffer_.clear();
    resampler_->feed(samples, frames, voices, audio_buffer_);
    sound_.queue(audio_buffer_.data(), audio_buffer_.size() / 2, machine_.now());
  });
  machine_.set_pacer([this](platform::Counts) {
    while (sound_.queued_seconds() > kSoundAheadSeconds) {
      if (stopping_) throw platform::MachineStopped{};
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  machine_.vga().set_frame_sink([this](const platform::Frame& f) { on_frame(f); });
  for (platform::Counts t : options_.key_times)
    machine_.schedule(t, [this] { machine_.keyboard().press(platform::Key{}); });
  if (options_.until) machine_.set_deadline(*options_.until);
}

void LiveRun::worker(void (*main_routine)()) {
  try {
    result_.status = machine_.run(main_routine);
    result_.end = LiveResult::End::program_ended;
  } catch (const platform::MachineStopped&) {
    // Stopped by the window's end, by a stop signal (whose handler stops the
    // machine at once), or at --until.
    if (stopping_)
      result_.end = LiveResult::End::closed;
    else if (stop_signal_received())
      result_.end = LiveResult::End::interrupted;
    else
      result_.end = LiveResult::End::until_reached;
  } catch (const std::exception& e) {
    result_.end = LiveResult::End::failed;
    result_.error = e.what();
  }
  std::lock_guard lock(mutex_);
  platform::Frame f = machine_.vga().current_frame(machine_.now());
  last_.pixels.assign(f.pixels, f.pixels + platform::Vga::kWidth * platform::Vga::kHeight);
  last_.text.assign(f.text, f.text + 2 * platform::Vga::kTextColumns * platform::Vga::kTextRows);
  last_.dac.assign(f.dac, f.dac + 768);
  f.pixels = last_.pixels.data();
  f.text = last_.text.data();
  f.dac = last_.dac.data();
  last_.frame = f;
  end_time_ = machine_.now();
  finished_ = true;
}

bool LiveRun::pick_picture(RgbImage& shown, std::uint64_t& shown_number) {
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
    frame_image(f, font_, shown);
    last_.drawn_number = f.number;
    shown_number = ~0ull;
    return true;
  }
  // The newest frame that has started by the time of the sound heard now.
  auto newest = frames_.end();
  for (auto it = frames_.begin(); it != frames_.end() && it->time <= playing; ++it) newest = it;
  if (newest == frames_.end() || newest->number == shown_number) return false;
  std::swap(shown, newest->image);
  shown_number = newest->number;
  ++newest;
  while (frames_.begin() != newest) {
    spare_.push_back(std::move(frames_.front()));
    frames_.pop_front();
  }
  return true;
}

LiveResult LiveRun::run(void (*main_routine)()) {
  bool unavailable = false;
  if (!open(result_.error, unavailable)) {
    result_.end = unavailable ? LiveResult::End::unavailable : LiveResult::End::failed;
    return result_;
  }
  connect();
  std::optional<StopSignalWatch> watch(std::in_place, &machine_);
  std::thread thread([this, main_routine] { worker(main_routine); });

  RgbImage shown;
  std::uint64_t shown_number = 0;
  bool quit = false, interrupted = false;
  bool ended_before_quit = false;  // the run had ended (the program's end or --until) when the user quit
  while (!quit) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
      if (event.type == SDL_QUIT) quit = true;
      if (event.type != SDL_KEYDOWN) continue;
      const SDL_Keysym& key = event.key.keysym;
      bool alt = (key.mod & KMOD_ALT) != 0;
      if (key.scancode == SDL_SCANCODE_F11 ||
          (alt && (key.scancode == SDL_SCANCODE_RETURN || key.scancode == SDL_SCANCODE_KP_ENTER))) {
        if (!event.key.repeat) display_.toggle_fullscreen();
      } else if ((key.mod & KMOD_CTRL) && key.scancode == SDL_SCANCODE_C) {
        interrupted = quit = true;  // as DOS ends a program on Ctrl+C
      } else if (finished_) {
        // The last screen stays until a key is pressed (a modifier alone is none).
        if (!is_modifier_key(key.scancode)) quit = true;
      } else if (!event.key.repeat) {
        if (auto pc = pc_key(key)) machine_.keyboard().press(*pc);
      }
    }
    if (stop_signal_received()) interrupted = quit = true;
    if (finished_ && result_.end == LiveResult::End::failed) quit = true;
    if (quit)
      ended_before_quit = finished_ && (result_.end == LiveResult::End::program_ended ||
                                        result_.end == LiveResult::End::until_reached);
    bool changed = pick_picture(shown, shown_number);
    if (!quit) display_.present(shown, changed);
  }

  stopping_ = true;
  machine_.request_stop();
  thread.join();
  watch.reset();
  sound_.close();  // the music stops at once
  result_.length = end_time_;
  // Ctrl+C on the last screen only closes it: the run's own end stands.
  if (interrupted && !ended_before_quit && result_.end != LiveResult::End::failed)
    result_.end = LiveResult::End::interrupted;
  return result_;
}

}  // namespace

LiveResult run_live(void (*main_routine)(), const platform::MachineConfig& config, const LiveOptions& options,
                    const ConsoleFont& font) {
  LiveResult result;
  {
    LiveRun run(config, options, font);
    result = run.run(main_routine);
  }
  SDL_Quit();
  return result;
}

}  // namespace host
