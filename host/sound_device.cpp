#include "host/sound_device.h"

#include <algorithm>
#include <cstring>

namespace host {

SoundDevice::~SoundDevice() { close(); }

bool SoundDevice::open(std::string& error) {
  SDL_AudioSpec want{}, have{};
  want.freq = 48000;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 1024;
  want.callback = &SoundDevice::fill;
  want.userdata = this;
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (device_ == 0) {
    error = std::string("no sound device: ") + SDL_GetError();
    return false;
  }
  rate_ = have.freq;
  clock_ = std::make_unique<PlaybackClock>(rate_, have.samples);
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

// On SDL's audio thread: the next block for the device, silence where the
// queue runs short.
void SoundDevice::fill(void* self, Uint8* stream, int length) {
  auto& device = *static_cast<SoundDevice*>(self);
  auto* out = reinterpret_cast<std::int16_t*>(stream);
  const std::size_t wanted = static_cast<std::size_t>(length) / sizeof(std::int16_t);
  std::lock_guard lock(device.mutex_);
  const std::size_t given = std::min(wanted, device.samples_.size()) & ~std::size_t{1};
  std::copy_n(device.samples_.begin(), given, out);
  device.samples_.erase(device.samples_.begin(), device.samples_.begin() + static_cast<std::ptrdiff_t>(given));
  std::fill(out + given, out + wanted, std::int16_t{0});
  device.frames_taken_ += given / 2;
  if (given > 0) device.clock_->took(device.frames_taken_, std::chrono::steady_clock::now());
}

void SoundDevice::queue(const std::int16_t* interleaved, std::size_t frames, platform::Counts time) {
  std::lock_guard lock(mutex_);
  if (device_ && frames) {
    samples_.insert(samples_.end(), interleaved, interleaved + 2 * frames);
    frames_queued_ += frames;
  }
  queued_until_ = time;
}

double SoundDevice::queued_seconds() const {
  std::lock_guard lock(mutex_);
  if (!device_) return 0;
  return static_cast<double>(samples_.size() / 2) / rate_;
}

platform::Counts SoundDevice::playing_time() const {
  std::lock_guard lock(mutex_);
  if (!device_) return queued_until_;
  std::uint64_t heard = clock_->heard(std::chrono::steady_clock::now());
  double behind = static_cast<double>(frames_queued_ - std::min(heard, frames_queued_)) / rate_;
  platform::Counts delay = platform::seconds_to_counts(behind);
  return queued_until_ > delay ? queued_until_ - delay : 0;
}

void SoundDevice::close() {
  if (!device_) return;
  SDL_PauseAudioDevice(device_, 1);
  SDL_CloseAudioDevice(device_);
  device_ = 0;
  std::lock_guard lock(mutex_);
  samples_.clear();
}

}  // namespace host
