#pragma once
// The host's sound device (SDL2): 16-bit stereo at the device's own rate, fed
// from a queue that the device's callback takes blocks from; how much is
// queued paces the emulation, and the moments of the takes give the clock of
// the sound being heard.
#include <SDL.h>

#include <atomic>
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

  bool open(std::string& error);
  int rate() const { return rate_; }
  // Queues samples made when emulated time reached `time` (thread-safe).
  void queue(const std::int16_t* interleaved, std::size_t frames, platform::Counts time);
  // Seconds of sound queued and not yet played.
  double queued_seconds() const;
  // The emulated time of the sound being heard now.
  platform::Counts playing_time() const;
  // Stops the sound at once and closes the device.
  void close();

 private:
  static void fill(void* self, Uint8* stream, int length);

  SDL_AudioDeviceID device_ = 0;
  int rate_ = 0;
  mutable std::mutex mutex_;
  std::deque<std::int16_t> samples_;      // interleaved, not yet taken by the device
  std::uint64_t frames_queued_ = 0;       // every frame queued so far
  std::uint64_t frames_taken_ = 0;        // every frame the device has taken
  platform::Counts queued_until_ = 0;     // the emulated time at the end of the queue
  std::unique_ptr<PlaybackClock> clock_;
};

}  // namespace host
