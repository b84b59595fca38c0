/*
 * Feeds stereo samples to SDL and works out which emulated time is being heard. queue() appends
 * samples, and SDL's audio thread removes them through fill() and take(); in silence
 * play_silently() removes them instead, when the queue is next looked at. Both sides share the
 * samples and the running frame totals under mutex_. The gap between frames queued and frames
 * heard, taken back from the time at the queue's end, gives the time playing.
 */
#include "host/sound_device.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace host {

// The callback holds a plain pointer to this object, so the device has to be closed before the
// members go.
SoundDevice::~SoundDevice() { close(); }

namespace {
// Standard error sent to nowhere while it lives: the sound libraries below
// SDL (ALSA's among them) print lines of their own when there is no device,
// which SDL's one error message says better.
class QuietStandardError {
 public:
  QuietStandardError() {
    std::fflush(stderr);
    saved_ = ::dup(STDERR_FILENO);
    const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    // Redirected only when the old descriptor was saved, since otherwise the destructor could not
    // put it back.
    if (saved_ >= 0 && nowhere >= 0) ::dup2(nowhere, STDERR_FILENO);
    if (nowhere >= 0) ::close(nowhere);
  }
  ~QuietStandardError() {
    std::fflush(stderr);
    if (saved_ < 0) return;
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
  }
  QuietStandardError(const QuietStandardError&) = delete;
  QuietStandardError& operator=(const QuietStandardError&) = delete;

 private:
  int saved_ = -1;
};
}  // namespace

bool SoundDevice::open(std::string& error) {
  // Covers both SDL calls below; the redirection holds for the whole process until this function
  // returns.
  const QuietStandardError quiet;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error = std::string("no sound device (") + SDL_GetError() + ")";
    return false;
  }
  SDL_AudioSpec want{}, have{};
  want.freq = 48000;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 1024;
  want.callback = &SoundDevice::fill;
  want.userdata = this;
  // Only the rate may differ from what was asked, so SDL converts format and channels itself and
  // take() can count on 16-bit stereo.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (device_ == 0) {
    error = std::string("no sound device (") + SDL_GetError() + ")";
    return false;
  }
  rate_ = have.freq;
  // The device opens paused, and the clock must exist before it is started below, because take()
  // uses it on the audio thread.
  clock_ = std::make_unique<PlaybackClock>(rate_, have.samples);
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

void SoundDevice::open_silent(int rate) {
  silent_ = true;
  rate_ = rate;
  silent_since_ = std::chrono::steady_clock::now();
  silent_taken_at_start_ = 0;
}

// On SDL's audio thread: the next block for the device, silence where the
// queue runs short.
void SoundDevice::fill(void* self, Uint8* stream, int length) {
  auto& device = *static_cast<SoundDevice*>(self);
  auto* out = reinterpret_cast<std::int16_t*>(stream);
  std::lock_guard lock(device.mutex_);
  device.take(out, static_cast<std::size_t>(length) / sizeof(std::int16_t));
}

void SoundDevice::take(std::int16_t* out, std::size_t wanted) {
  // Rounded down to an even count so that a left and right pair is never split: with 7 samples
  // queued, 6 are given and the rest of the block is silence.
  const std::size_t given = std::min(wanted, samples_.size()) & ~std::size_t{1};
  std::copy_n(samples_.begin(), given, out);
  samples_.erase(samples_.begin(), samples_.begin() + static_cast<std::ptrdiff_t>(given));
  std::fill(out + given, out + wanted, std::int16_t{0});
  frames_taken_ += given / 2;
  // A block of pure silence is not reported, as no queued frame was taken in it.
  if (given > 0) clock_->took(frames_taken_, std::chrono::steady_clock::now());
}

// Takes what the host's clock says has been played since the last look; a
// queue that ran dry holds the clock back, as a device plays silence then.
void SoundDevice::play_silently() const {
  if (!silent_ || paused_) return;
  auto now = std::chrono::steady_clock::now();
  auto us = std::chrono::duration_cast<std::chrono::microseconds>(now - silent_since_).count();
  // Frames due are counted from the anchor, not from the last look, so rounding does not add up.
  // At 48000 Hz, 10000 microseconds after the anchor make 480 frames due; with 300 queued, those
  // 300 go and the anchor moves to now.
  std::uint64_t due = silent_taken_at_start_ + static_cast<std::uint64_t>(us) * static_cast<std::uint64_t>(rate_) / 1000000;
  if (due <= frames_taken_) return;
  std::uint64_t frames = std::min<std::uint64_t>(due - frames_taken_, samples_.size() / 2);
  samples_.erase(samples_.begin(), samples_.begin() + static_cast<std::ptrdiff_t>(2 * frames));
  frames_taken_ += frames;
  if (frames_taken_ < due) {
    // Ran dry: the clock starts again from here.
    silent_since_ = now;
    silent_taken_at_start_ = frames_taken_;
  }
}

void SoundDevice::queue(const std::int16_t* interleaved, std::size_t frames, platform::Counts time) {
  std::lock_guard lock(mutex_);
  if ((device_ || silent_) && frames) {
    samples_.insert(samples_.end(), interleaved, interleaved + 2 * frames);
    frames_queued_ += frames;
  }
  // Noted even when no samples are kept, because without a device playing_time() answers with this
  // time alone.
  queued_until_ = time;
}

double SoundDevice::queued_seconds() const {
  std::lock_guard lock(mutex_);
  if (!device_ && !silent_) return 0;
  play_silently();
  return static_cast<double>(samples_.size() / 2) / rate_;
}

platform::Counts SoundDevice::playing_time() const {
  std::lock_guard lock(mutex_);
  if (!device_ && !silent_) return queued_until_;
  play_silently();
  std::uint64_t heard = silent_ ? frames_taken_ : clock_->heard(std::chrono::steady_clock::now());
  // The smaller of the two totals is subtracted so that the unsigned difference cannot wrap. With
  // 48000 frames queued and 36000 heard at 48000 Hz, the sound is 0.25 seconds behind.
  double behind = static_cast<double>(frames_queued_ - std::min(heard, frames_queued_)) / rate_;
  platform::Counts delay = platform::seconds_to_counts(behind);
  return std::max(started_at_, queued_until_ > delay ? queued_until_ - delay : 0);
}

void SoundDevice::set_paused(bool paused) {
  std::lock_guard lock(mutex_);
  // A repeated call must not reach the code below, which would move the silent anchor and lose
  // frames already due.
  if (paused == paused_) return;
  auto now = std::chrono::steady_clock::now();
  if (silent_) {
    // Settles what was due up to this moment while paused_ is still false, since play_silently()
    // does nothing once it is set. The new anchor then keeps the pause itself from counting as
    // playing time.
    if (paused) play_silently();
    silent_since_ = now;
    silent_taken_at_start_ = frames_taken_;
  } else if (device_) {
    SDL_PauseAudioDevice(device_, paused ? 1 : 0);
    if (paused)
      clock_->pause(now);
    else
      clock_->resume(now);
  }
  paused_ = paused;
}

void SoundDevice::restart(platform::Counts time) {
  std::lock_guard lock(mutex_);
  samples_.clear();
  // The totals run on instead of going back to zero; making them equal says that nothing is
  // waiting.
  frames_queued_ = frames_taken_;
  queued_until_ = time;
  started_at_ = time;
  if (clock_) clock_->restart(frames_taken_);
  silent_since_ = std::chrono::steady_clock::now();
  silent_taken_at_start_ = frames_taken_;
}

void SoundDevice::close() {
  if (!device_) return;
  SDL_PauseAudioDevice(device_, 1);
  SDL_CloseAudioDevice(device_);
  device_ = 0;
  // Locked only after the device is closed: closing waits for the audio thread, whose callback
  // needs this same lock.
  std::lock_guard lock(mutex_);
  samples_.clear();
}

}  // namespace host
