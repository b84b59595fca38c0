#pragma once
// The host's sound device (SDL2): 16-bit stereo at the device's own rate, fed
// from a queue that the device's callback takes blocks from; how much is
// queued paces the emulation, and the moments of the takes give the clock of
// the sound being heard. Without a device (a show in silence) the queue is
// taken at the same pace by the host's clock, so the show keeps its time.
#include "host/sdl_library.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "host/playback_clock.h"
#include "platform/clock.h"

namespace host {

class SoundDevice {
 public:
  SoundDevice() = default;
  ~SoundDevice();
  SoundDevice(const SoundDevice&) = delete;
  SoundDevice& operator=(const SoundDevice&) = delete;

  // Starts SDL's sound and opens the device; false with a message ("no sound
  // device (SDL's reason)"), the sound libraries' own lines kept off the
  // terminal.
  bool open(std::string& error);
  // No device: the queue is played into nothing at `rate`, paced by the host's clock.
  void open_silent(int rate);
  int rate() const { return rate_; }
  // Queues samples made when emulated time reached `time` (thread-safe).
  void queue(const std::int16_t* interleaved, std::size_t frames, platform::Counts time);
  // Seconds of sound queued and not yet played.
  double queued_seconds() const;
  // The emulated time of the sound being heard now.
  platform::Counts playing_time() const;
  // Stops the sound where it is, and goes on from there.
  void set_paused(bool paused);
  bool paused() const { return paused_; }
  // Drops what is queued; the stream goes on from emulated time `time` (a seek).
  void restart(platform::Counts time);
  // Stops the sound at once and closes the device.
  void close();

 private:
  static void fill(void* self, Uint8* stream, int length);
  void take(std::int16_t* out, std::size_t wanted);  // with the lock held
  void play_silently() const;                          // with the lock held

  SDL_AudioDeviceID device_ = 0;
  bool silent_ = false;
  int rate_ = 0;
  std::atomic<bool> paused_{false};
  mutable std::mutex mutex_;
  mutable std::deque<std::int16_t> samples_;  // interleaved, not yet taken by the device
  std::uint64_t frames_queued_ = 0;           // every frame queued so far
  mutable std::uint64_t frames_taken_ = 0;    // every frame the device has taken
  platform::Counts queued_until_ = 0;         // the emulated time at the end of the queue
  // Where the stream last started: the sound heard is never before it (the
  // samples' times are whole frames, so counting back can fall short of it).
  platform::Counts started_at_ = 0;
  std::unique_ptr<PlaybackClock> clock_;
  // Without a device: frames due by the host's clock since `silent_since_`.
  mutable std::chrono::steady_clock::time_point silent_since_{};
  mutable std::uint64_t silent_taken_at_start_ = 0;
};

}  // namespace host
