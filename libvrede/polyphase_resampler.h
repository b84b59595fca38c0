#pragma once
// A fixed-ratio resampler for stereo 16-bit streams: the output rate over
// the input rate as a fraction L / M in lowest terms, each output frame a dot
// product of one of L precomputed filter phases with the input around it
// (a Kaiser-windowed low-pass filter at the lower rate's Nyquist frequency,
// flat to 91.3 % of it and at least 126 dB down from it on).
//
// The card's rates (617400 / voices) to the common output rates give small
// fractions (44.1 kHz: voices : 14), so the filter's table is small. The
// products are summed in one fixed order on every path (16 lanes, two
// accumulators a lane, then a fixed tree), so the plain, AVX2 and AVX-512
// loops give the same output to the bit.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace vrede {

enum class Resampling { plain, vector, vector_512 };

// The loops used from now on, narrowed to what the host has; returns the
// choice made. The widest the host has is the default.
Resampling set_resampling(Resampling resampling);
Resampling resampling();

class PolyphaseResampler {
 public:
  // The filter for `input_rate` to `output_rate`, or null where the fraction
  // between them needs a table larger than kLargestTable floats (rates that
  // share few factors).
  static std::unique_ptr<PolyphaseResampler> make(std::uint64_t input_rate, std::uint64_t output_rate);
  static constexpr std::size_t kLargestTable = std::size_t{1} << 16;  // 256 KiB, within a core's cache

  // Appends the output frames that the input so far determines.
  void feed(const std::int16_t* interleaved, std::size_t frames, std::vector<std::int16_t>& out);
  // Appends the rest: as many frames in all as the input's length at the
  // output rate (rounded up), the input followed by silence.
  void flush(std::vector<std::int16_t>& out);

  unsigned taps() const { return taps_; }
  unsigned phases() const { return up_; }

  PolyphaseResampler(unsigned up, unsigned down, unsigned taps, std::vector<float> table);

 private:
  void run_to(std::uint64_t end, std::vector<std::int16_t>& out);

  unsigned up_;    // L: output frames per `down_` input frames
  unsigned down_;  // M
  unsigned taps_;  // per phase, a multiple of 16
  std::vector<float> table_;  // phase p's taps at p * taps_, in the order of the input they multiply
  // The input from frame `base_` on (negative: the silence before the stream).
  std::vector<float> left_, right_;
  std::int64_t base_;
  std::uint64_t fed_ = 0;   // input frames
  std::uint64_t made_ = 0;  // output frames
};

}  // namespace vrede
