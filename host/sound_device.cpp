#include "host/sound_device.h"

namespace host {

SoundDevice::~SoundDevice() { close(); }

bool SoundDevice::open(std::string& error) {
  SDL_AudioSpec want{}, have{};
  want.freq = 48000;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 1024;
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (device_ == 0) {
    error = std::string("no sound device: ") + SDL_GetError();
    return false;
  }
  rate_ = have.freq;
  buffer_frames_ = have.samples;
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

void SoundDevice::queue(const std::int16_t* interleaved, std::size_t frames, platform::Counts time) {
  if (device_ && frames) SDL_QueueAudio(device_, interleaved, static_cast<std::uint32_t>(frames * 4));
  queued_until_ = time;
}

double SoundDevice::queued_seconds() const {
  if (!device_) return 0;
  return static_cast<double>(SDL_GetQueuedAudioSize(device_)) / 4.0 / rate_;
}

platform::Counts SoundDevice::playing_time() const {
  double behind = queued_seconds() + static_cast<double>(buffer_frames_) / rate_;
  platform::Counts until = queued_until_;
  platform::Counts delay = platform::seconds_to_counts(behind);
  return until > delay ? until - delay : 0;
}

void SoundDevice::close() {
  if (!device_) return;
  SDL_PauseAudioDevice(device_, 1);
  SDL_ClearQueuedAudio(device_);
  SDL_CloseAudioDevice(device_);
  device_ = 0;
}

}  // namespace host
