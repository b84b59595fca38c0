/*
 * Brings blocks of stereo samples to one output rate by a polyphase filter, soxr or a plain copy,
 * chosen in feed when the voice count changes. The old resampler's tail is appended before the new
 * one's first output. Volume comes last, over just the samples that call appended.
 */
#include "libvrede/audio_resampler.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "libvrede/soxr_library.h"
#include "platform/gf1.h"

namespace vrede {

AudioResampler::AudioResampler(double output_rate, int volume_percent)
    : output_rate_(output_rate), volume_percent_(volume_percent) {}

AudioResampler::~AudioResampler() {
  if (soxr_) soxr_library().soxr_delete(soxr_);
}

void AudioResampler::apply_volume(std::vector<std::int16_t>& out, std::size_t from) {
  if (volume_percent_ == 100) return;
  for (std::size_t i = from; i < out.size(); ++i) {
    // Widened to 32 bits so the product fits: 30000 at 150 % gives 45000, counted as clipped and
    // stored as 32767.
    std::int32_t v = static_cast<std::int32_t>(out[i]) * volume_percent_ / 100;
    if (v < -32768 || v > 32767) ++clipped_;
    out[i] = static_cast<std::int16_t>(std::clamp<std::int32_t>(v, -32768, 32767));
  }
}

// Runs input (or, with `in` null, the end of input) through soxr until it has
// given everything it can.
void AudioResampler::drain(std::vector<std::int16_t>& out, const std::int16_t* in, std::size_t frames) {
  // The extra 256 frames keep the buffer from being empty at the end of input, where frames is 0.
  std::size_t room = static_cast<std::size_t>(static_cast<double>(frames) * output_rate_ / input_rate_) + 256;
  while (true) {
    std::size_t start = out.size();
    out.resize(start + 2 * room);
    std::size_t used = 0, made = 0;
    soxr_error_t e = soxr_library().soxr_process(soxr_, in, frames, in ? &used : nullptr, out.data() + start, room, &made);
    out.resize(start + 2 * made);
    if (e) throw std::runtime_error(std::string("audio resampler: ") + e);
    if (in) {
      in += 2 * used;
      frames -= used;
      // A full buffer may mean soxr holds more, so the loop ends only on a short one.
      if (frames == 0 && made < room) return;
    } else if (made < room) {
      return;
    }
  }
}

void AudioResampler::close_resampler(std::vector<std::int16_t>& out) {
  if (polyphase_) {
    polyphase_->flush(out);
    polyphase_.reset();
  }
  if (!soxr_) return;
  drain(out, nullptr, 0);
  soxr_library().soxr_delete(soxr_);
  soxr_ = nullptr;
}

void AudioResampler::feed(const std::int16_t* interleaved, std::size_t frames, unsigned voices,
                          std::vector<std::int16_t>& out) {
  if (frames == 0 || voices == 0) return;
  // Taken before close_resampler, so the old tail gets the volume too.
  std::size_t from = out.size();
  if (voices != voices_) {
    close_resampler(out);
    voices_ = voices;
    input_rate_ = static_cast<double>(platform::Gf1::kClockHz) / voices;
    // Scaling both rates by voices keeps the ratio in whole numbers: 28 voices to 44100 is 617400
    // to 1234800, or 1:2.
    if (input_rate_ != output_rate_ && std::floor(output_rate_) == output_rate_)
      polyphase_ = PolyphaseResampler::make(platform::Gf1::kClockHz, static_cast<std::uint64_t>(output_rate_) * voices);
    if (input_rate_ != output_rate_ && !polyphase_) soxr_ = create_soxr_resampler(input_rate_, output_rate_);
  }
  if (polyphase_)
    polyphase_->feed(interleaved, frames, out);
  else if (soxr_)
    drain(out, interleaved, frames);
  else
    out.insert(out.end(), interleaved, interleaved + 2 * frames);
  apply_volume(out, from);
}

void AudioResampler::flush(std::vector<std::int16_t>& out) {
  std::size_t from = out.size();
  close_resampler(out);
  apply_volume(out, from);
  // Makes the next feed choose a resampler again; with the old count kept, it would copy input
  // unresampled.
  voices_ = 0;
}

}  // namespace vrede
