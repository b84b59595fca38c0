#pragma once
// The host's sound device (SDL2): 16-bit stereo at the device's own rate, fed
// from a queue; how much is queued paces the emulation.
#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <string>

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
  SDL_AudioDeviceID device_ = 0;
  int rate_ = 0;
  int buffer_frames_ = 0;
  std::atomic<platform::Counts> queued_until_{0};
};

}  // namespace host
