#pragma once
// The card's output (stereo 16-bit at 617400 / voices samples per second, a
// rate that changes whenever the program resets the card for another voice
// count) as one stream at a fixed rate, with the host's output volume
// applied. Each voice count's rate is resampled with a fixed-ratio polyphase
// filter (polyphase_resampler.h), or with libsoxr (opened when a stream
// first needs it) where the two rates share too few factors for its table.
#include <cstdint>
#include <memory>
#include <vector>

#include <soxr.h>

#include "libvrede/polyphase_resampler.h"

namespace vrede {

class AudioResampler {
 public:
  // `volume_percent`: 100 leaves the samples as they are.
  AudioResampler(double output_rate, int volume_percent);
  ~AudioResampler();
  AudioResampler(const AudioResampler&) = delete;
  AudioResampler& operator=(const AudioResampler&) = delete;

  double output_rate() const { return output_rate_; }
  // Appends the output for `frames` stereo input frames made with `voices`
  // active voices to `out` (interleaved). A stream at exactly the output rate
  // passes through unchanged.
  void feed(const std::int16_t* interleaved, std::size_t frames, unsigned voices, std::vector<std::int16_t>& out);
  // Appends what the resampler still holds (at the end of the stream).
  void flush(std::vector<std::int16_t>& out);
  // The volume from the next samples on.
  void set_volume(int volume_percent) { volume_percent_ = volume_percent; }
  // Samples (left and right counted apart) that the volume made too loud for
  // 16 bits, cut to the largest value.
  std::uint64_t clipped() const { return clipped_; }

 private:
  void close_resampler(std::vector<std::int16_t>& out);
  void apply_volume(std::vector<std::int16_t>& out, std::size_t from);
  void drain(std::vector<std::int16_t>& out, const std::int16_t* in, std::size_t frames);

  double output_rate_;
  int volume_percent_;
  unsigned voices_ = 0;
  std::unique_ptr<PolyphaseResampler> polyphase_;
  soxr_t soxr_ = nullptr;
  double input_rate_ = 0;
  std::uint64_t clipped_ = 0;
};

}  // namespace vrede
