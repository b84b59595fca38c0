#pragma once
// The GF1's mixers: one voice's points interpolated at its position and
// added at its two gains into the 32-bit mix of a block, and the mix turned
// into the 16-bit interleaved output. Vector loops (where the host has them)
// and plain loops give the same output to the bit.
#include <cstdint>

namespace platform::gf1_mixer {

// The mix carries 10 bits below the 16-bit output scale: a point times a
// gain (1.0 = 1 << 24) is shifted down by 14.
inline constexpr unsigned kMixShift = 14;
inline constexpr unsigned kGainBits = 15;  // mantissa bits of a side's gain

// Bytes past the end of card memory and its mirror that the mixer may read
// (and not use), so that it can load whole windows of points, those of a
// run's last part group up to six steps of 14 points past the run's end.
inline constexpr std::uint32_t kReadSlack = 128;
// Samples past the end of a mix that the mixer may read and write back as
// they were, so that it can take a last group of fewer than eight whole.
inline constexpr std::uint32_t kMixSlack = 7;

// One side's gain in the form the mixing loops take: point x gain >> shift.
struct SideGain {
  std::int16_t gain;
  unsigned shift;
};

// Mixes `n` output samples of one voice at constant gains into both sides.
// The position `pos` (20.9 fixed point) moves by `step` per sample; the
// caller guarantees that it stays inside card memory (whose first bytes are
// mirrored past its end) for the whole run, and that kReadSlack bytes past
// the mirror can be read (their values do not matter). The two sides' mixes
// hold `n` samples and kMixSlack more, which are read and written back
// unchanged. `scratch` holds `n` points.
void mix_run(const std::uint8_t* memory, bool data16, std::uint32_t pos, std::int32_t step, std::uint32_t n,
             SideGain left, SideGain right, std::int32_t* mix_left, std::int32_t* mix_right, std::int16_t* scratch);

// The interpolated points of `n` output samples of one voice, at the 16-bit
// output scale, as mix_run takes them (same position, step and guarantees).
void interpolate_run(const std::uint8_t* memory, bool data16, std::uint32_t pos, std::int32_t step, std::uint32_t n,
                     std::int16_t* points);

// Adds one point at one side's gain, as mix_run adds each of its points.
inline void mix_point(std::int16_t point, SideGain side, std::int32_t& mix) {
  mix += (static_cast<std::int32_t>(point) * side.gain) >> side.shift;
}

// Mixes the points of a run whose volume moves by `volume_step` after every
// sample: sample k at the gains of volume `volume + k x volume_step` (which
// stays within 0..4095 over the run) at the pan fractions `pan_left` and
// `pan_right` (32768 = 1), the gains a voice works out from its volume and
// pan. Mixes them eight at a time with AVX2 and returns `n` (the mixes have
// kMixSlack samples of room past the run); returns 0, mixing none, without
// AVX2 or with the plain loops chosen, when the caller mixes the samples
// one by one at the voice's own gains (the same sums).
std::uint32_t mix_ramp(const std::int16_t* points, std::uint32_t n, std::int32_t volume, std::int32_t volume_step,
                       std::int32_t pan_left, std::int32_t pan_right, std::int32_t* mix_left, std::int32_t* mix_right);

// The mix of `frames` samples to interleaved 16-bit output: the fraction
// bits and the fixed output gain of 1/2 shifted off, saturated. The mix is
// left at zero, ready for the next block.
void mix_to_output(std::int32_t* mix_left, std::int32_t* mix_right, std::uint32_t frames, std::int16_t* out);

// How the points are fetched: one at a time (plain), eight at a time from
// their own addresses (vector_gather), eight at a time from windows of
// memory, one for each half or pair of the eight, wherever a voice moves
// slowly enough (vector, with AVX2), or likewise sixteen at a time, one
// window for each quarter or pair of the sixteen (vector_512, with AVX-512;
// the default where the host has it, else vector where it has AVX2). All
// give the same output to the bit.
enum class Mixing { plain, vector_gather, vector, vector_512 };
// Chooses the loops (the widest the host has where it lacks the ones asked
// for: vector for vector_512 without AVX-512, plain without AVX2). Returns
// the previous choice. For tests and benchmarks.
Mixing set_mixing(Mixing mixing);
// The loops chosen now.
Mixing mixing();

}  // namespace platform::gf1_mixer
