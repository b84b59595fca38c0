#include "libvrede/polyphase_resampler.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace vrede {

namespace {

// The filter: flat to this share of the lower rate's Nyquist frequency, and
// down by kDesignDb from that frequency on (the Kaiser window's design
// attenuation; 192 taps a phase at the card's rates to 44.1 kHz).
constexpr double kPassbandEdge = 0.913;
constexpr double kDesignDb = 126.0;

struct Run {
  const float* table;
  unsigned taps, up, down;
  const float* left;
  const float* right;
  std::size_t pos;  // the first tap's input frame, from the buffers' start
  unsigned phase;
  std::size_t count;
  std::int16_t* out;
};

inline std::int16_t to_sample(float v) {
  return static_cast<std::int16_t>(std::nearbyint(std::min(std::max(v, -32768.0f), 32767.0f)));
}

// Walks a run's frames phase by phase: the frames of phase j are j, j + up,
// j + 2 up, ... of the run, `down` input frames apart, and they go to
// FRAMES<G>(r, pos, phase, down, out) in groups of MOST, then 4, 2 and 1, so
// that each group shares the loads of its phase's taps. A macro rather than
// a function, so that the loops are compiled for the calling path's
// instruction set.
#define VREDE_RESAMPLE_WALK(r, MOST, FRAMES)                                                      \
  do {                                                                                           \
    unsigned phase = (r).phase;                                                                  \
    std::size_t pos = (r).pos;                                                                   \
    const unsigned advance = (r).down / (r).up, rest = (r).down % (r).up;                        \
    for (unsigned j = 0; j < (r).up && j < (r).count; ++j) {                                     \
      const std::size_t frames = ((r).count - j + (r).up - 1) / (r).up;                          \
      std::size_t done = 0;                                                                      \
      auto at = [&](std::size_t k) { return pos + k * (r).down; };                               \
      auto to = [&](std::size_t k) { return (r).out + 2 * (j + k * (r).up); };                   \
      for (; frames - done >= (MOST); done += (MOST)) FRAMES<(MOST)>(r, at(done), phase, to(done)); \
      if ((MOST) > 4 && frames - done >= 4) {                                                    \
        FRAMES<((MOST) > 4 ? 4 : 1)>(r, at(done), phase, to(done));                              \
        done += 4;                                                                               \
      }                                                                                          \
      if ((MOST) > 2 && frames - done >= 2) {                                                    \
        FRAMES<((MOST) > 2 ? 2 : 1)>(r, at(done), phase, to(done));                              \
        done += 2;                                                                               \
      }                                                                                          \
      if (frames - done >= 1) FRAMES<1>(r, at(done), phase, to(done));                           \
      pos += advance;                                                                            \
      phase += rest;                                                                             \
      if (phase >= (r).up) {                                                                     \
        phase -= (r).up;                                                                         \
        ++pos;                                                                                   \
      }                                                                                          \
    }                                                                                            \
  } while (false)

// One output frame's sums, in the order every path keeps: products into 16
// lanes, each lane summed over the blocks of 16 taps in order, then lanes
// i and i + 8 added, i and i + 4, i and i + 2, i and i + 1.
void frame_plain(const Run& r, std::size_t pos, unsigned phase, std::int16_t* out) {
  const float* c = r.table + std::size_t{phase} * r.taps;
  const float* xl = r.left + pos;
  const float* xr = r.right + pos;
  float sl[16] = {}, sr[16] = {};
  for (unsigned b = 0; b < r.taps / 16; ++b)
    for (unsigned l = 0; l < 16; ++l) {
      sl[l] = std::fma(c[16 * b + l], xl[16 * b + l], sl[l]);
      sr[l] = std::fma(c[16 * b + l], xr[16 * b + l], sr[l]);
    }
  for (unsigned w = 8; w; w /= 2)
    for (unsigned l = 0; l < w; ++l) {
      sl[l] = sl[l] + sl[l + w];
      sr[l] = sr[l] + sr[l + w];
    }
  out[0] = to_sample(sl[0]);
  out[1] = to_sample(sr[0]);
}

template <unsigned G>
void frames_plain(const Run& r, std::size_t pos, unsigned phase, std::int16_t* out) {
  for (unsigned g = 0; g < G; ++g) frame_plain(r, pos + std::size_t{g} * r.down, phase, out + 2 * std::size_t{g} * r.up);
}

void run_plain(const Run& r) { VREDE_RESAMPLE_WALK(r, 1, frames_plain); }

#if defined(__x86_64__)
#define VREDE_RESAMPLE_AVX2 "avx2,fma"
#define VREDE_RESAMPLE_AVX512 "avx512f,avx2,fma"

// Lanes 0-7 of the left and right sums to the two samples of a frame.
__attribute__((target(VREDE_RESAMPLE_AVX2), always_inline)) inline void store_frame(__m256 l8, __m256 r8,
                                                                                   std::int16_t* out) {
  const __m128 l4 = _mm_add_ps(_mm256_castps256_ps128(l8), _mm256_extractf128_ps(l8, 1));
  const __m128 r4 = _mm_add_ps(_mm256_castps256_ps128(r8), _mm256_extractf128_ps(r8, 1));
  // l0+l2, l1+l3, r0+r2, r1+r3; then lanes 0 and 2 take their neighbours.
  const __m128 s = _mm_add_ps(_mm_movelh_ps(l4, r4), _mm_movehl_ps(r4, l4));
  __m128 v = _mm_add_ps(s, _mm_shuffle_ps(s, s, _MM_SHUFFLE(2, 3, 0, 1)));
  v = _mm_min_ps(_mm_max_ps(v, _mm_set1_ps(-32768.0f)), _mm_set1_ps(32767.0f));
  const __m128i i = _mm_cvtps_epi32(v);  // to nearest, ties to even, as nearbyint
  out[0] = static_cast<std::int16_t>(_mm_cvtsi128_si32(i));
  out[1] = static_cast<std::int16_t>(_mm_extract_epi32(i, 2));
}

// Each of G frames' left input by a pointer of its own; returned, the
// distance to the right input (one register for all the loads' addresses).
template <unsigned G>
inline std::ptrdiff_t frame_inputs(const Run& r, std::size_t pos, const float* (&x)[G]) {
  for (unsigned g = 0; g < G; ++g) x[g] = r.left + pos + std::size_t{g} * r.down;
  return r.right - r.left;
}

// G frames of one phase with AVX2: each frame's 16 lanes as two halves.
template <unsigned G>
__attribute__((target(VREDE_RESAMPLE_AVX2), always_inline)) inline void frames_avx2(const Run& r, std::size_t pos, unsigned phase, std::int16_t* out) {
  const float* c = r.table + std::size_t{phase} * r.taps;
  const float* x[G];
  const std::ptrdiff_t right = frame_inputs<G>(r, pos, x);
  __m256 la[G], lb[G], ra[G], rb[G];
  for (unsigned g = 0; g < G; ++g) la[g] = lb[g] = ra[g] = rb[g] = _mm256_setzero_ps();
  for (const float* end = c + r.taps; c < end; c += 16) {
    const __m256 h = _mm256_loadu_ps(c), k = _mm256_loadu_ps(c + 8);
    for (unsigned g = 0; g < G; ++g) {
      la[g] = _mm256_fmadd_ps(h, _mm256_loadu_ps(x[g]), la[g]);
      lb[g] = _mm256_fmadd_ps(k, _mm256_loadu_ps(x[g] + 8), lb[g]);
      ra[g] = _mm256_fmadd_ps(h, _mm256_loadu_ps(x[g] + right), ra[g]);
      rb[g] = _mm256_fmadd_ps(k, _mm256_loadu_ps(x[g] + right + 8), rb[g]);
      x[g] += 16;
    }
  }
  for (unsigned g = 0; g < G; ++g)
    store_frame(_mm256_add_ps(la[g], lb[g]), _mm256_add_ps(ra[g], rb[g]), out + 2 * std::size_t{g} * r.up);
}

__attribute__((target(VREDE_RESAMPLE_AVX2), noinline)) void run_avx2(const Run& r) {
  VREDE_RESAMPLE_WALK(r, 3, frames_avx2);
}

// GCC 12's AVX-512 headers fill unused lanes from `undefined` values, which
// its own flow analysis then reports as uninitialised.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
__attribute__((target(VREDE_RESAMPLE_AVX512), always_inline)) inline __m256 halves_added(__m512 v) {
  return _mm256_add_ps(_mm512_castps512_ps256(v), _mm512_castps512_ps256(_mm512_shuffle_f32x4(v, v, 0xee)));
}

// G frames of one phase with AVX-512: the taps' loads shared by the G.
template <unsigned G>
__attribute__((target(VREDE_RESAMPLE_AVX512), always_inline)) inline void frames_avx512(const Run& r, std::size_t pos, unsigned phase, std::int16_t* out) {
  const float* c = r.table + std::size_t{phase} * r.taps;
  const float* x[G];
  const std::ptrdiff_t right = frame_inputs<G>(r, pos, x);
  __m512 l[G], rr[G];
  for (unsigned g = 0; g < G; ++g) l[g] = rr[g] = _mm512_setzero_ps();
  for (const float* end = c + r.taps; c < end; c += 16) {
    const __m512 h = _mm512_loadu_ps(c);
    for (unsigned g = 0; g < G; ++g) {
      l[g] = _mm512_fmadd_ps(h, _mm512_loadu_ps(x[g]), l[g]);
      rr[g] = _mm512_fmadd_ps(h, _mm512_loadu_ps(x[g] + right), rr[g]);
      x[g] += 16;
    }
  }
  for (unsigned g = 0; g < G; ++g) store_frame(halves_added(l[g]), halves_added(rr[g]), out + 2 * std::size_t{g} * r.up);
}

__attribute__((target(VREDE_RESAMPLE_AVX512), noinline)) void run_avx512(const Run& r) {
  VREDE_RESAMPLE_WALK(r, 8, frames_avx512);
}
#pragma GCC diagnostic pop

Resampling host_resampling(Resampling resampling) {
  if (!(__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))) return Resampling::plain;
  if (resampling == Resampling::vector_512 && !__builtin_cpu_supports("avx512f")) return Resampling::vector;
  return resampling;
}
Resampling g_resampling = host_resampling(Resampling::vector_512);
#else
Resampling g_resampling = Resampling::plain;
#endif

void run(const Run& r) {
  switch (g_resampling) {
#if defined(__x86_64__)
    case Resampling::vector_512:
      return run_avx512(r);
    case Resampling::vector:
      return run_avx2(r);
#endif
    default:
      return run_plain(r);
  }
}

// The zeroth-order modified Bessel function of the first kind (its series
// converges fast for the window's arguments).
double bessel_i0(double x) {
  double sum = 1, term = 1;
  for (int k = 1; term > sum * 1e-17; ++k) {
    term *= (x / (2 * k)) * (x / (2 * k));
    sum += term;
  }
  return sum;
}

}  // namespace

Resampling set_resampling(Resampling resampling) {
#if defined(__x86_64__)
  g_resampling = host_resampling(resampling);
#else
  (void)resampling;
#endif
  return g_resampling;
}

Resampling resampling() { return g_resampling; }

std::unique_ptr<PolyphaseResampler> PolyphaseResampler::make(std::uint64_t input_rate, std::uint64_t output_rate) {
  if (input_rate == 0 || output_rate == 0) return nullptr;
  const std::uint64_t g = std::gcd(input_rate, output_rate);
  const std::uint64_t up = output_rate / g, down = input_rate / g;
  const double lower_nyquist = static_cast<double>(std::min(input_rate, output_rate)) / 2;
  const double pass = kPassbandEdge * lower_nyquist, stop = lower_nyquist;
  // Kaiser's estimate of the length for the transition, at the input rate.
  const double width = 2 * M_PI * (stop - pass) / static_cast<double>(input_rate);
  const double length = (kDesignDb - 7.95) / (2.285 * width);
  const std::uint64_t taps = (static_cast<std::uint64_t>(std::ceil(length)) + 15) / 16 * 16;
  if (up > kLargestTable || taps * up > kLargestTable) return nullptr;

  // The prototype at `up` times the input rate, centred on up * taps / 2 so
  // that each output frame lies at its own time in the input (an even
  // number of taps: the centre falls on an input frame).
  const std::size_t size = static_cast<std::size_t>(up * taps);
  const double centre = static_cast<double>(size) / 2;
  const double cutoff = (pass + stop) / 2 / (static_cast<double>(input_rate) * static_cast<double>(up));
  const double beta = 0.1102 * (kDesignDb - 8.7);
  const double window_scale = 1 / bessel_i0(beta);
  std::vector<double> prototype(size);
  double sum = 0;
  for (std::size_t i = 0; i < size; ++i) {
    const double t = static_cast<double>(i) - centre;
    const double x = 2 * cutoff * t;
    const double sinc = t == 0 ? 1 : std::sin(M_PI * x) / (M_PI * x);
    const double u = t / centre;
    const double window = bessel_i0(beta * std::sqrt(std::max(0.0, 1 - u * u))) * window_scale;
    prototype[i] = 2 * cutoff * sinc * window;
    sum += prototype[i];
  }
  // Unit gain: each phase's taps sum to one.
  const double gain = static_cast<double>(up) / sum;
  std::vector<float> table(size);
  for (std::size_t p = 0; p < up; ++p)
    for (std::size_t t = 0; t < taps; ++t)
      table[p * taps + t] = static_cast<float>(prototype[p + (taps - 1 - t) * up] * gain);
  return std::make_unique<PolyphaseResampler>(static_cast<unsigned>(up), static_cast<unsigned>(down),
                                              static_cast<unsigned>(taps), std::move(table));
}

PolyphaseResampler::PolyphaseResampler(unsigned up, unsigned down, unsigned taps, std::vector<float> table)
    : up_(up), down_(down), taps_(taps), table_(std::move(table)), left_(taps), right_(taps),
      base_(-static_cast<std::int64_t>(taps)) {}

// Output frame n uses the input frames from floor(n * down / up) - taps / 2 + 1
// on, its phase (n * down) mod up.
void PolyphaseResampler::run_to(std::uint64_t end, std::vector<std::int16_t>& out) {
  if (end <= made_) return;
  const auto q = static_cast<unsigned __int128>(made_) * down_;
  const auto first = static_cast<std::int64_t>(q / up_) - static_cast<std::int64_t>(taps_ / 2) + 1;
  const std::size_t at = out.size();
  out.resize(at + 2 * (end - made_));
  run({table_.data(), taps_, up_, down_, left_.data(), right_.data(), static_cast<std::size_t>(first - base_),
       static_cast<unsigned>(q % up_), static_cast<std::size_t>(end - made_), out.data() + at});
  made_ = end;
  // The input before the next frame's first tap is no longer needed.
  const auto next = static_cast<std::int64_t>(static_cast<unsigned __int128>(made_) * down_ / up_) -
                    static_cast<std::int64_t>(taps_ / 2) + 1;
  const auto drop = static_cast<std::ptrdiff_t>(std::min<std::int64_t>(next - base_, static_cast<std::int64_t>(left_.size())));
  if (drop > 0) {
    left_.erase(left_.begin(), left_.begin() + drop);
    right_.erase(right_.begin(), right_.begin() + drop);
    base_ += drop;
  }
}

void PolyphaseResampler::feed(const std::int16_t* interleaved, std::size_t frames, std::vector<std::int16_t>& out) {
  const std::size_t at = left_.size();
  left_.resize(at + frames);
  right_.resize(at + frames);
  for (std::size_t i = 0; i < frames; ++i) {
    left_[at + i] = interleaved[2 * i];
    right_[at + i] = interleaved[2 * i + 1];
  }
  fed_ += frames;
  // The frames whose last tap, at floor(n * down / up) + taps / 2, has come.
  if (fed_ < taps_ / 2 + 1) return;
  run_to(static_cast<std::uint64_t>(static_cast<unsigned __int128>(fed_ - 1 - taps_ / 2) * up_ / down_) + 1, out);
}

void PolyphaseResampler::flush(std::vector<std::int16_t>& out) {
  const auto end = static_cast<std::uint64_t>((static_cast<unsigned __int128>(fed_) * up_ + down_ - 1) / down_);
  left_.resize(left_.size() + taps_ / 2 + 1, 0.0f);
  right_.resize(right_.size() + taps_ / 2 + 1, 0.0f);
  run_to(end, out);
  left_.assign(taps_, 0.0f);
  right_.assign(taps_, 0.0f);
  base_ = -static_cast<std::int64_t>(taps_);
  fed_ = made_ = 0;
}

}  // namespace vrede
