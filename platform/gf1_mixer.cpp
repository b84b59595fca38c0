// The GF1's mixers: interpolation of a voice's points, the mix at its two
// gains, and the mix to 16-bit output.
#include "platform/gf1_mixer.h"

#include <algorithm>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace platform::gf1_mixer {

namespace {

// Mix to output: the 10 fraction bits, then the fixed output gain of 1/2,
// which keeps several voices at full volume clear of clipping.
constexpr unsigned kOutputShift = 10 + 1;

// A 16-bit point's byte address: the point address counts words within one
// 256 KiB bank (bits 18..19 select the bank).
inline std::uint32_t word_byte_address(std::uint32_t a) {
  return (a & 0xC0000u) | ((a & 0x1FFFFu) << 1);
}
inline std::int32_t word_point(const std::uint8_t* mem, std::uint32_t a) {
  std::uint32_t b = word_byte_address(a);
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(mem[b] | (mem[b + 1] << 8)));
}

// Interpolated points of one voice over `n` output samples, at the 16-bit
// output scale. The position moves by `step` (1/512 points, negative when
// moving down) per sample; the caller guarantees that it stays inside card
// memory for the whole run. Each output is the linear interpolation between
// the point at the position and the one above it, weighted by the 9-bit
// fraction. That holds whichever way the voice moves: a position between
// points a and a + 1 always lies between those two, so a voice moving down
// passes through the same curve as one moving up. Taking the point below
// when moving down would jump by a whole point at every step across a point.
template <bool Data16>
void interpolate(const std::uint8_t* mem, std::uint32_t pos, std::int32_t step, std::uint32_t n,
                 std::int16_t* out) {
  for (std::uint32_t k = 0; k < n; ++k) {
    std::uint32_t a = pos >> 9;
    std::int32_t f = static_cast<std::int32_t>(pos & 0x1FFu);
    std::int32_t s;
    if constexpr (Data16) {
      std::int32_t p0 = word_point(mem, a);
      std::int32_t p1 = word_point(mem, a + 1);
      s = p0 + (((p1 - p0) * f) >> 9);
    } else {
      // An 8-bit point counts as its value x 256.
      std::int32_t p0 = static_cast<std::int8_t>(mem[a]);
      std::int32_t p1 = static_cast<std::int8_t>(mem[a + 1]);
      s = (p0 * 512 + (p1 - p0) * f) >> 1;
    }
    out[k] = static_cast<std::int16_t>(s);
    pos += static_cast<std::uint32_t>(step);
  }
}

void interpolate(const std::uint8_t* mem, bool data16, std::uint32_t pos, std::int32_t step, std::uint32_t n,
                 std::int16_t* out) {
  if (data16)
    interpolate<true>(mem, pos, step, n, out);
  else
    interpolate<false>(mem, pos, step, n, out);
}

// Adds points x gain into one side of the mix (a loop the compiler vectorizes).
void accumulate(const std::int16_t* points, std::uint32_t n, std::int16_t gain, unsigned shift,
                std::int32_t* __restrict mix) {
  for (std::uint32_t k = 0; k < n; ++k) mix[k] += (static_cast<std::int32_t>(points[k]) * gain) >> shift;
}

#if defined(__x86_64__)
// Adds the gained points of the lanes in `live` to eight samples of a mix,
// the others written back as they were (the mix has kMixSlack samples of room).
__attribute__((target("avx2"), always_inline)) inline void add_part_group(std::int32_t* mix, __m256i s, __m256i gain,
                                                                           __m128i shift, __m256i live) {
  __m256i* m = reinterpret_cast<__m256i*>(mix);
  _mm256_storeu_si256(m, _mm256_add_epi32(_mm256_loadu_si256(m),
                                          _mm256_and_si256(_mm256_sra_epi32(_mm256_madd_epi16(s, gain), shift), live)));
}

// Point numbers and interpolation weights {512 - f, f} (16-bit halves) of
// eight positions.
__attribute__((target("avx2"), always_inline)) inline void point_numbers(__m256i p, __m256i& a, __m256i& weights) {
  a = _mm256_srli_epi32(p, 9);
  const __m256i f = _mm256_and_si256(p, _mm256_set1_epi32(0x1FF));
  weights = _mm256_add_epi32(_mm256_sub_epi32(_mm256_slli_epi32(f, 16), f), _mm256_set1_epi32(512));
}

// A run's gains in the form of the loops: each gain lane is {gain, 0}, so
// that, the points fitting 16 bits, one 16-bit multiply-add is point x gain.
struct VectorGains {
  __m256i left, right;
  __m128i shift_left, shift_right;
};
__attribute__((target("avx2"), always_inline)) inline VectorGains vector_gains(SideGain left, SideGain right) {
  return {_mm256_set1_epi32(static_cast<std::uint16_t>(left.gain)),
          _mm256_set1_epi32(static_cast<std::uint16_t>(right.gain)),
          _mm_cvtsi32_si128(static_cast<int>(left.shift)), _mm_cvtsi32_si128(static_cast<int>(right.shift))};
}
__attribute__((target("avx2"), always_inline)) inline void add_group(std::int32_t* mix_left, std::int32_t* mix_right,
                                                                      __m256i s, const VectorGains& g) {
  __m256i* l = reinterpret_cast<__m256i*>(mix_left);
  __m256i* r = reinterpret_cast<__m256i*>(mix_right);
  _mm256_storeu_si256(l, _mm256_add_epi32(_mm256_loadu_si256(l), _mm256_sra_epi32(_mm256_madd_epi16(s, g.left), g.shift_left)));
  _mm256_storeu_si256(r, _mm256_add_epi32(_mm256_loadu_si256(r), _mm256_sra_epi32(_mm256_madd_epi16(s, g.right), g.shift_right)));
}

// Eight samples' interpolated points with AVX2, each point gathered from its
// own address, the arithmetic step for step as in interpolate() so that the
// result is the same to the bit: `p` holds the eight positions. The points
// come out as 32-bit lanes that fit 16 bits.
template <bool Data16>
__attribute__((target("avx2"), always_inline)) inline __m256i gathered_points(const std::uint8_t* mem, __m256i p) {
  // With the two points as 16-bit halves {p0, p1}, one multiply-add with
  // the weights gives p0 x (512 - f) + p1 x f, which is p0 x 512 + (p1 - p0) x f.
  __m256i a, weights;
  point_numbers(p, a, weights);
  const int* base = reinterpret_cast<const int*>(mem);
  __m256i w;
  if constexpr (Data16) {
    // Both points in one 32-bit load: the run does not cross a bank's last point.
    w = _mm256_i32gather_epi32(base, a, 2);
    // p0 + ((p1 - p0) x f >> 9), as p0 x 512 is a multiple of 512.
  } else {
    // The points x 256 as 16-bit halves {p0 x 256, p1 x 256}.
    const __m256i gathered = _mm256_i32gather_epi32(base, a, 1);
    const __m256i control = _mm256_setr_epi8(-128, 0, -128, 1, -128, 4, -128, 5, -128, 8, -128, 9, -128, 12, -128, 13,
                                             -128, 0, -128, 1, -128, 4, -128, 5, -128, 8, -128, 9, -128, 12, -128, 13);
    w = _mm256_shuffle_epi8(gathered, control);
    // (p0 x 512 + (p1 - p0) x f) >> 1 from 256 times that sum.
  }
  return _mm256_srai_epi32(_mm256_madd_epi16(w, weights), 9);
}

// The whole run of mix_run with AVX2 and gathered points, eight samples at a
// time; the last group of fewer than eight takes its missing lanes' points
// at the group's first position and leaves their mix untouched (masked loads
// and stores, which touch no memory outside the run).
template <bool Data16>
__attribute__((target("avx2"), always_inline)) inline void mix_avx2_gathered(const std::uint8_t* mem, std::uint32_t pos,
                                                       std::int32_t step, std::uint32_t n, SideGain left,
                                                       SideGain right, std::int32_t* mix_left,
                                                       std::int32_t* mix_right) {
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  __m256i p = _mm256_add_epi32(_mm256_set1_epi32(static_cast<std::int32_t>(pos)),
                               _mm256_mullo_epi32(lanes, _mm256_set1_epi32(step)));
  const __m256i stride = _mm256_set1_epi32(static_cast<std::int32_t>(static_cast<std::uint32_t>(step) * 8));
  const VectorGains gains = vector_gains(left, right);
  std::uint32_t k = 0;
  for (; k + 8 <= n; k += 8) {
    add_group(mix_left + k, mix_right + k, gathered_points<Data16>(mem, p), gains);
    p = _mm256_add_epi32(p, stride);
  }
  if (k == n) return;
  const __m256i live = _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<std::int32_t>(n - k)), lanes);
  const std::uint32_t first_pos = pos + static_cast<std::uint32_t>(step) * k;
  const __m256i s =
      gathered_points<Data16>(mem, _mm256_blendv_epi8(_mm256_set1_epi32(static_cast<std::int32_t>(first_pos)), p, live));
  add_part_group(mix_left + k, s, gains.left, gains.shift_left, live);
  add_part_group(mix_right + k, s, gains.right, gains.shift_right, live);
}

// The largest steps (in 1/512 points per sample, either way) for which each
// half of a group of eight samples, four samples, finds its points and the
// points above them in one 16-byte window from the half's lowest point: three
// steps move at most 14 8-bit points on, or 6 16-bit points. With a window
// for each pair of samples instead, one step may move that far.
constexpr std::int32_t kMostHalfWindowStep8 = 14 * 512 / 3;
constexpr std::int32_t kMostHalfWindowStep16 = 6 * 512 / 3;
constexpr std::int32_t kMostPairWindowStep8 = 14 * 512;
constexpr std::int32_t kMostPairWindowStep16 = 6 * 512;

// The windows of a group: they start at the lowest point numbers of its
// samples 0 to 3 and 4 to 7 (with Pairs: of samples 0 and 1, 2 and 3, 4 and
// 5, 6 and 7). The lowest sample of a half or pair is its last with Down,
// else its first; kLowestLane spreads it over the half's or pair's lanes.
template <bool Down, bool Pairs>
constexpr int kLowestLane = Pairs ? (Down ? 0xF5 : 0xA0) : (Down ? 0xFF : 0x00);
template <bool Down, bool Pairs>
constexpr int kWindows = Pairs ? 4 : 2;
// The lane of window w's lowest sample.
template <bool Down, bool Pairs>
constexpr int lowest_lane(int w) {
  return Pairs ? 2 * w + (Down ? 1 : 0) : 4 * w + (Down ? 3 : 0);
}

__attribute__((target("avx2"), always_inline)) inline __m256i load_windows(const std::uint8_t* low,
                                                                            const std::uint8_t* high) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low))),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(high)), 1);
}

// The shuffle control bytes that take each sample's two points out of its
// window, from each sample's point number less its window's lowest (its
// offset): 8-bit points x 256 as {none, offset, none, offset + 1}; 16-bit
// points as the bytes of points offset and offset + 1. An offset that moves
// by one moves a 16-bit point's control bytes by two each; an 8-bit
// point's by one each, its "none" bytes (0xC0, top bit set: zero) with
// them, which the offsets' range of 0 to 15 keeps above 0x80.
// The bytes of each 128-bit part of the controls: each sample's offset
// spread over its control bytes, and what is added to them.
template <bool Data16>
__attribute__((target("avx2"), always_inline)) inline __m128i window_spread() {
  return Data16 ? _mm_setr_epi8(0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12)
                : _mm_setr_epi8(-128, 0, -128, 0, -128, 4, -128, 4, -128, 8, -128, 8, -128, 12, -128, 12);
}
template <bool Data16>
constexpr std::int32_t kWindowBytes = Data16 ? 0x03020100 : 0x01C000C0;

template <bool Data16, bool Down, bool Pairs>
__attribute__((target("avx2"), always_inline)) inline __m256i window_control(__m256i a) {
  __m256i offset = _mm256_sub_epi32(a, _mm256_shuffle_epi32(a, (kLowestLane<Down, Pairs>)));
  const __m256i spread = _mm256_broadcastsi128_si256(window_spread<Data16>());
  const __m256i bytes = _mm256_set1_epi32(kWindowBytes<Data16>);
  if constexpr (Data16) offset = _mm256_add_epi32(offset, offset);
  return _mm256_add_epi32(_mm256_shuffle_epi8(offset, spread), bytes);
}

// Eight samples' interpolated points (32-bit lanes that fit 16 bits), each
// half or pair of samples shuffled out of a 16-byte window at its lowest
// point (`first`, point numbers from `base`).
template <bool Data16, bool Down, bool Pairs>
__attribute__((target("avx2"), always_inline)) inline __m256i window_points(const std::uint8_t* base,
                                                                             __m256i control, __m256i weights,
                                                                             const std::uint32_t (&first)[4]) {
  auto at = [base](std::uint32_t point) { return base + (Data16 ? 2 * static_cast<std::size_t>(point) : point); };
  __m256i points;
  if constexpr (Pairs) {
    // Each pair's points from its own window: pairs 0 and 2 from one pair of
    // windows, 1 and 3 from the other.
    const __m256i pairs_02 = _mm256_shuffle_epi8(load_windows(at(first[0]), at(first[2])), control);
    const __m256i pairs_13 = _mm256_shuffle_epi8(load_windows(at(first[1]), at(first[3])), control);
    points = _mm256_blend_epi32(pairs_02, pairs_13, 0xCC);
  } else {
    points = _mm256_shuffle_epi8(load_windows(at(first[0]), at(first[1])), control);
  }
  // p0 x (512 - f) + p1 x f in one multiply-add is 512 times the
  // interpolation of interpolate(): for 8-bit points (x 256) its
  // (p0 x 512 + (p1 - p0) x f) >> 1, for 16-bit ones p0 + ((p1 - p0) x f >> 9).
  return _mm256_srai_epi32(_mm256_madd_epi16(points, weights), 9);
}

// The whole run of mix_run with AVX2 for a voice slow enough for windows of
// halves or pairs (above); `base` is where point number 0 of the positions
// is (16-bit points two bytes each). The positions are kept as each
// sample's shuffle control in its window and its interpolation weights,
// moved on by whole groups without shifts (the fraction's carry found by a
// compare); the windows' addresses come from their lowest positions, kept
// apart.
template <bool Data16, bool Down, bool Pairs>
__attribute__((target("avx2"), always_inline)) inline void mix_avx2_windows(const std::uint8_t* base, std::uint32_t pos,
                                                      std::int32_t step, std::uint32_t n, SideGain left,
                                                      SideGain right, std::int32_t* mix_left,
                                                      std::int32_t* mix_right) {
  constexpr int kCount = kWindows<Down, Pairs>;
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const VectorGains gains = vector_gains(left, right);
  const std::uint32_t step_u = static_cast<std::uint32_t>(step);
  const std::size_t whole = n & ~7u;  // the samples of whole groups
  if (!Down || n >= 8) {
    // A group moves on by 8 x step = whole x 512 + part, 0 <= part < 512.
    const std::uint32_t stride = step_u * 8;
    const std::int32_t part = static_cast<std::int32_t>(stride & 0x1FF);
    const __m256i weights_move = _mm256_set1_epi32((part << 16) | (-part & 0xFFFF));  // {-part, +part}
    const __m256i carried = _mm256_set1_epi32((512 << 16) - 1);
    const __m256i carry_fix = _mm256_set1_epi32(static_cast<std::int32_t>(0xFE000200u));  // {+512, -512}
    std::uint32_t low[kCount];
    for (int w = 0; w < kCount; ++w) low[w] = pos + step_u * lowest_lane<Down, Pairs>(w);
    __m256i a, weights;
    point_numbers(_mm256_add_epi32(_mm256_set1_epi32(static_cast<std::int32_t>(pos)),
                                   _mm256_mullo_epi32(lanes, _mm256_set1_epi32(step))),
                  a, weights);
    __m256i control = window_control<Data16, Down, Pairs>(a);
    for (std::size_t k = 0; k < whole; k += 8) {
      std::uint32_t first[4] = {};
      for (int w = 0; w < kCount; ++w) first[w] = low[w] >> 9;
      add_group(mix_left + k, mix_right + k, window_points<Data16, Down, Pairs>(base, control, weights, first), gains);
      // On by a group: the fractions (the weights' high halves) by `part`,
      // carrying into the point numbers where they reach 512. Every point
      // number moves on by `whole` and its carry, its window's lowest
      // likewise (whose address comes from `low`), so an offset changes by
      // the difference of the two carries, and its control bytes with it.
      weights = _mm256_add_epi16(weights, weights_move);
      const __m256i carry = _mm256_cmpgt_epi32(weights, carried);  // -1 where carried
      weights = _mm256_add_epi16(weights, _mm256_and_si256(carry, carry_fix));
      if constexpr (Data16) {
        const __m256i moved = _mm256_and_si256(carry, _mm256_set1_epi32(0x02020202));
        control = _mm256_sub_epi32(_mm256_add_epi32(control, moved), _mm256_shuffle_epi32(moved, (kLowestLane<Down, Pairs>)));
      } else {
        // A carry is -1 in each of its bytes.
        control = _mm256_add_epi8(_mm256_sub_epi8(control, carry), _mm256_shuffle_epi32(carry, (kLowestLane<Down, Pairs>)));
      }
      for (std::uint32_t& each : low) each += stride;
    }
    if (whole == n) return;
    if constexpr (!Down) {
      // Moving up, the last part group is the next group: its missing lanes
      // stand past the run's end, their windows inside the read slack past
      // card memory, and add nothing (over the mix's slack).
      std::uint32_t first[4] = {};
      for (int w = 0; w < kCount; ++w) first[w] = low[w] >> 9;
      const __m256i fresh = _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<std::int32_t>(n - whole)), lanes);
      const __m256i s = window_points<Data16, Down, Pairs>(base, control, weights, first);
      add_group(mix_left + whole, mix_right + whole, _mm256_and_si256(s, fresh), gains);
      return;
    }
  }
  // Moving down, the last part group's missing lanes repeat the run's last
  // sample (lanes past it could stand below card memory) and add nothing
  // (over the mix's slack). (A group that overlapped the one before would
  // read back what that one has just stored, which the processor cannot
  // forward in part.)
  const std::uint32_t from = static_cast<std::uint32_t>(whole);
  const std::uint32_t rest = n - from;
  const __m256i fresh = _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<std::int32_t>(rest)), lanes);
  const __m256i steps = _mm256_mullo_epi32(_mm256_min_epu32(lanes, _mm256_set1_epi32(static_cast<std::int32_t>(rest - 1))),
                                           _mm256_set1_epi32(step));
  __m256i a, weights;
  point_numbers(_mm256_add_epi32(_mm256_set1_epi32(static_cast<std::int32_t>(pos + step_u * from)), steps), a, weights);
  std::uint32_t first[4] = {};
  for (int w = 0; w < kCount; ++w)
    first[w] = (pos + step_u * (from + std::min<std::uint32_t>(lowest_lane<Down, Pairs>(w), rest - 1))) >> 9;
  const __m256i s = window_points<Data16, Down, Pairs>(base, window_control<Data16, Down, Pairs>(a), weights, first);
  add_group(mix_left + from, mix_right + from, _mm256_and_si256(s, fresh), gains);
}

// --- The same windows with AVX-512 ---
// Sixteen samples a group. Each 128-bit quarter of a group holds four
// samples, as each half of the AVX2 loop's group does, and the shuffles work
// within quarters as they do within halves: the windows (one a quarter, or
// one a pair), their controls and the carries that move them on are those of
// mix_avx2_windows, four or eight windows a group.
#define VREDE_AVX512 "avx512f,avx512bw,avx2"
// GCC 12 takes the undefined vectors inside its AVX-512 broadcasts and
// masked moves for uninitialized values (a false report).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

template <bool Pairs>
constexpr int kWindows512 = Pairs ? 8 : 4;

__attribute__((target(VREDE_AVX512), always_inline)) inline __m512i load_windows512(const std::uint8_t* w0,
                                                                                      const std::uint8_t* w1,
                                                                                      const std::uint8_t* w2,
                                                                                      const std::uint8_t* w3) {
  __m512i v = _mm512_castsi128_si512(_mm_loadu_si128(reinterpret_cast<const __m128i*>(w0)));
  v = _mm512_inserti32x4(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(w1)), 1);
  v = _mm512_inserti32x4(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(w2)), 2);
  return _mm512_inserti32x4(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(w3)), 3);
}

template <bool Down, bool Pairs>
__attribute__((target(VREDE_AVX512), always_inline)) inline __m512i lowest_of_window(__m512i v) {
  return _mm512_shuffle_epi32(v, static_cast<_MM_PERM_ENUM>(kLowestLane<Down, Pairs>));
}

template <bool Data16, bool Down, bool Pairs>
__attribute__((target(VREDE_AVX512), always_inline)) inline __m512i window_control512(__m512i a) {
  __m512i offset = _mm512_sub_epi32(a, lowest_of_window<Down, Pairs>(a));
  if constexpr (Data16) offset = _mm512_add_epi32(offset, offset);
  return _mm512_add_epi32(_mm512_shuffle_epi8(offset, _mm512_broadcast_i32x4(window_spread<Data16>())),
                          _mm512_set1_epi32(kWindowBytes<Data16>));
}

template <bool Data16, bool Pairs>
__attribute__((target(VREDE_AVX512), always_inline)) inline __m512i window_points512(const std::uint8_t* base,
                                                                                       __m512i control,
                                                                                       __m512i weights,
                                                                                       const std::uint32_t (&first)[8]) {
  auto at = [base](std::uint32_t point) { return base + (Data16 ? 2 * static_cast<std::size_t>(point) : point); };
  __m512i points;
  if constexpr (Pairs) {
    const __m512i even = _mm512_shuffle_epi8(load_windows512(at(first[0]), at(first[2]), at(first[4]), at(first[6])), control);
    const __m512i odd = _mm512_shuffle_epi8(load_windows512(at(first[1]), at(first[3]), at(first[5]), at(first[7])), control);
    points = _mm512_mask_blend_epi32(0xCCCC, even, odd);
  } else {
    points = _mm512_shuffle_epi8(load_windows512(at(first[0]), at(first[1]), at(first[2]), at(first[3])), control);
  }
  return _mm512_srai_epi32(_mm512_madd_epi16(points, weights), 9);
}

__attribute__((target(VREDE_AVX512), always_inline)) inline void add_side512(std::int32_t* mix, __m512i s,
                                                                               __m512i gain, __m128i shift) {
  _mm512_storeu_si512(mix, _mm512_add_epi32(_mm512_loadu_si512(mix), _mm512_sra_epi32(_mm512_madd_epi16(s, gain), shift)));
}

// The whole groups of a run of mix_avx2_windows (n a multiple of 16).
template <bool Data16, bool Down, bool Pairs>
__attribute__((target(VREDE_AVX512), noinline)) void mix_avx512_windows(const std::uint8_t* base, std::uint32_t pos,
                                                                          std::int32_t step, std::uint32_t n,
                                                                          SideGain left, SideGain right,
                                                                          std::int32_t* mix_left,
                                                                          std::int32_t* mix_right) {
  constexpr int kCount = kWindows512<Pairs>;
  const __m512i gain_left = _mm512_set1_epi32(static_cast<std::uint16_t>(left.gain));
  const __m512i gain_right = _mm512_set1_epi32(static_cast<std::uint16_t>(right.gain));
  const __m128i shift_left = _mm_cvtsi32_si128(static_cast<int>(left.shift));
  const __m128i shift_right = _mm_cvtsi32_si128(static_cast<int>(right.shift));
  const std::uint32_t step_u = static_cast<std::uint32_t>(step);
  const std::uint32_t stride = step_u * 16;
  const std::int32_t part = static_cast<std::int32_t>(stride & 0x1FF);
  const __m512i weights_move = _mm512_set1_epi32((part << 16) | (-part & 0xFFFF));
  const __m512i carried = _mm512_set1_epi32((512 << 16) - 1);
  const __m512i carry_fix = _mm512_set1_epi32(static_cast<std::int32_t>(0xFE000200u));
  std::uint32_t low[kCount];
  for (int w = 0; w < kCount; ++w) low[w] = pos + step_u * lowest_lane<Down, Pairs>(w);
  const __m512i p = _mm512_add_epi32(_mm512_set1_epi32(static_cast<std::int32_t>(pos)),
                                     _mm512_mullo_epi32(_mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                                                        _mm512_set1_epi32(step)));
  const __m512i f = _mm512_and_si512(p, _mm512_set1_epi32(0x1FF));
  __m512i weights = _mm512_add_epi32(_mm512_sub_epi32(_mm512_slli_epi32(f, 16), f), _mm512_set1_epi32(512));
  __m512i control = window_control512<Data16, Down, Pairs>(_mm512_srli_epi32(p, 9));
  for (std::uint32_t k = 0; k < n; k += 16) {
    std::uint32_t first[8] = {};
    for (int w = 0; w < kCount; ++w) first[w] = low[w] >> 9;
    const __m512i s = window_points512<Data16, Pairs>(base, control, weights, first);
    add_side512(mix_left + k, s, gain_left, shift_left);
    add_side512(mix_right + k, s, gain_right, shift_right);
    weights = _mm512_add_epi16(weights, weights_move);
    const __mmask16 carry = _mm512_cmpgt_epi32_mask(weights, carried);
    weights = _mm512_add_epi16(weights, _mm512_maskz_mov_epi32(carry, carry_fix));
    if constexpr (Data16) {
      const __m512i moved = _mm512_maskz_mov_epi32(carry, _mm512_set1_epi32(0x02020202));
      control = _mm512_sub_epi32(_mm512_add_epi32(control, moved), lowest_of_window<Down, Pairs>(moved));
    } else {
      const __m512i ones = _mm512_maskz_mov_epi32(carry, _mm512_set1_epi32(-1));
      control = _mm512_add_epi8(_mm512_sub_epi8(control, ones), lowest_of_window<Down, Pairs>(ones));
    }
    for (std::uint32_t& each : low) each += stride;
  }
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// A run through windows: its whole groups of sixteen with AVX-512 where
// `wide`, the rest with AVX2.
template <bool Data16, bool Down, bool Pairs>
__attribute__((target("avx2"), always_inline)) inline void mix_windows(const std::uint8_t* base, std::uint32_t pos,
                                                                        std::int32_t step, std::uint32_t n,
                                                                        SideGain left, SideGain right,
                                                                        std::int32_t* mix_left,
                                                                        std::int32_t* mix_right, bool wide) {
  if (wide && n >= 16) {
    const std::uint32_t whole = n & ~15u;
    mix_avx512_windows<Data16, Down, Pairs>(base, pos, step, whole, left, right, mix_left, mix_right);
    if (whole == n) return;
    pos += static_cast<std::uint32_t>(step) * whole;
    n -= whole;
    mix_left += whole;
    mix_right += whole;
  }
  mix_avx2_windows<Data16, Down, Pairs>(base, pos, step, n, left, right, mix_left, mix_right);
}

// The mixing loop for a voice's step: windows of halves, of pairs, or
// gathered points (see the largest steps above). `base` is where the
// positions' point number 0 is.
template <bool Data16>
__attribute__((target("avx2"), always_inline)) inline void mix_avx2(const std::uint8_t* base, std::uint32_t pos, std::int32_t step,
                                              std::uint32_t n, SideGain left, SideGain right,
                                              std::int32_t* mix_left, std::int32_t* mix_right, Mixing mixing) {
  const std::int32_t most_half = Data16 ? kMostHalfWindowStep16 : kMostHalfWindowStep8;
  const std::int32_t most_pair = Data16 ? kMostPairWindowStep16 : kMostPairWindowStep8;
  const std::int32_t size = step < 0 ? -step : step;
  const bool wide = mixing == Mixing::vector_512;
  if (mixing == Mixing::vector_gather || size > most_pair)
    mix_avx2_gathered<Data16>(base, pos, step, n, left, right, mix_left, mix_right);
  else if (size > most_half && step < 0)
    mix_windows<Data16, true, true>(base, pos, step, n, left, right, mix_left, mix_right, wide);
  else if (size > most_half)
    mix_windows<Data16, false, true>(base, pos, step, n, left, right, mix_left, mix_right, wide);
  else if (step < 0)
    mix_windows<Data16, true, false>(base, pos, step, n, left, right, mix_left, mix_right, wide);
  else
    mix_windows<Data16, false, false>(base, pos, step, n, left, right, mix_left, mix_right, wide);
}

// The widest loops the host has, or `mixing` where that is narrower.
Mixing host_mixing(Mixing mixing) {
  if (!__builtin_cpu_supports("avx2")) return Mixing::plain;
  if (mixing == Mixing::vector_512 && !(__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")))
    return Mixing::vector;
  return mixing;
}

Mixing g_mixing = host_mixing(Mixing::vector_512);
#else
Mixing g_mixing = Mixing::plain;
#endif

// The plain loops of mix_run.
__attribute__((noinline)) void mix_plain(const std::uint8_t* mem, bool data16, std::uint32_t pos, std::int32_t step, std::uint32_t n,
               SideGain left, SideGain right, std::int32_t* mix_left, std::int32_t* mix_right, std::int16_t* scratch) {
  interpolate(mem, data16, pos, step, n, scratch);
  if (left.gain) accumulate(scratch, n, left.gain, left.shift, mix_left);
  if (right.gain) accumulate(scratch, n, right.gain, right.shift, mix_right);
}


#if defined(__x86_64__)
// 16-bit points count words within a 128 Ki-point part of a bank (the point
// address's bit 17 is not used), whose next point past the last wraps to the
// first. True when a run stays inside one such part, the point above its
// last included: the vector loops then take the bank's first byte as
// `base` (two bytes a point) and positions `at` from the part's start.
bool in_one_part(const std::uint8_t* mem, std::uint32_t pos, std::int32_t step, std::uint32_t n,
                 const std::uint8_t*& base, std::uint32_t& at) {
  const std::uint32_t first = pos >> 9;
  const std::uint32_t last = (pos + static_cast<std::uint32_t>(step) * (n - 1)) >> 9;
  const std::uint32_t part = std::min(first, last) >> 17;
  if (part != ((std::max(first, last) + 1) >> 17)) return false;
  base = mem + ((first >> 18) << 18);
  at = pos - (part << 26);
  return true;
}

// mix_run with AVX2: the plain loops only for a 16-bit run across the end of
// its part of a bank.
__attribute__((target("avx2"), noinline)) void mix_avx2_run(const std::uint8_t* mem, bool data16, std::uint32_t pos,
                                                            std::int32_t step, std::uint32_t n, SideGain left,
                                                            SideGain right, std::int32_t* mix_left,
                                                            std::int32_t* mix_right, std::int16_t* scratch) {
  const Mixing mixing = g_mixing;
  if (!data16) return mix_avx2<false>(mem, pos, step, n, left, right, mix_left, mix_right, mixing);
  const std::uint8_t* base;
  std::uint32_t at;
  if (!in_one_part(mem, pos, step, n, base, at))
    return mix_plain(mem, data16, pos, step, n, left, right, mix_left, mix_right, scratch);
  mix_avx2<true>(base, at, step, n, left, right, mix_left, mix_right, mixing);
}

// interpolate_run with AVX2: whole groups of eight samples with their points
// gathered, the rest (and a 16-bit run across the end of its part of a
// bank) one by one.
__attribute__((target("avx2"))) void interpolate_avx2(const std::uint8_t* mem, bool data16, std::uint32_t pos,
                                                      std::int32_t step, std::uint32_t n, std::int16_t* points) {
  const std::uint8_t* base = mem;
  std::uint32_t at = pos;
  if (data16 && !in_one_part(mem, pos, step, n, base, at)) return interpolate<true>(mem, pos, step, n, points);
  const std::uint32_t whole = n & ~7u;
  __m256i p = _mm256_add_epi32(_mm256_set1_epi32(static_cast<std::int32_t>(at)),
                               _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(step)));
  const __m256i stride = _mm256_set1_epi32(static_cast<std::int32_t>(static_cast<std::uint32_t>(step) * 8));
  for (std::uint32_t k = 0; k < whole; k += 8) {
    const __m256i s = data16 ? gathered_points<true>(base, p) : gathered_points<false>(base, p);
    // The points fit 16 bits: packed (each half's four twice) and the halves' first fours put together.
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi32(s, s), 0x08);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(points + k), _mm256_castsi256_si128(packed));
    p = _mm256_add_epi32(p, stride);
  }
  const std::uint32_t rest_pos = pos + static_cast<std::uint32_t>(step) * whole;
  interpolate(mem, data16, rest_pos, step, n - whole, points + whole);
}
#endif

}  // namespace

void mix_run(const std::uint8_t* mem, bool data16, std::uint32_t pos, std::int32_t step, std::uint32_t n,
             SideGain left, SideGain right, std::int32_t* mix_left, std::int32_t* mix_right, std::int16_t* scratch) {
  if (n == 0) return;
#if defined(__x86_64__)
  if (g_mixing != Mixing::plain)
    return mix_avx2_run(mem, data16, pos, step, n, left, right, mix_left, mix_right, scratch);
#endif
  mix_plain(mem, data16, pos, step, n, left, right, mix_left, mix_right, scratch);
}

void interpolate_run(const std::uint8_t* mem, bool data16, std::uint32_t pos, std::int32_t step, std::uint32_t n,
                     std::int16_t* points) {
  if (n == 0) return;
#if defined(__x86_64__)
  if (g_mixing != Mixing::plain) return interpolate_avx2(mem, data16, pos, step, n, points);
#endif
  interpolate(mem, data16, pos, step, n, points);
}

#if defined(__x86_64__)
// One side's gained points of eight samples at their volumes `volume` (eight
// lanes): the volume's amplitude (256 + mantissa) x 2^exponent (none at
// volume 0), times the pan fraction, over 2^15, is the side's gain, taken
// as a mantissa of at most kGainBits bits and a shift; the gained point is
// point x mantissa >> shift. The amplitude's mantissa times the pan
// fraction fits 24 bits, so the gain is that shifted down by 15 less the
// exponent, and its bit width comes from the exponent of its exact float.
__attribute__((target("avx2"), always_inline)) inline __m256i ramp_gained(__m256i points, __m256i amplitude,
                                                                           __m256i down, __m256i pan) {
  const __m256i gain = _mm256_srlv_epi32(_mm256_mullo_epi32(amplitude, pan), down);
  const __m256i exponent = _mm256_srli_epi32(_mm256_castps_si256(_mm256_cvtepi32_ps(gain)), 23);
  // Bits past kGainBits: the bit width (the float's exponent less 126) less 15, at least 0.
  const __m256i over = _mm256_max_epi32(_mm256_sub_epi32(exponent, _mm256_set1_epi32(126 + kGainBits)),
                                        _mm256_setzero_si256());
  const __m256i mantissa = _mm256_srlv_epi32(gain, over);
  const __m256i shift = _mm256_sub_epi32(_mm256_set1_epi32(kMixShift), over);
  // The points (sign-extended) and the mantissas fit 16 bits: one multiply-add is their product.
  return _mm256_srav_epi32(_mm256_madd_epi16(points, mantissa), shift);
}

// Eight samples of a ramp at volumes `v`.
__attribute__((target("avx2"), always_inline)) inline void ramp_group(std::int32_t* mix_left,
                                                                       std::int32_t* mix_right,
                                                                       const std::int16_t* points, __m256i v,
                                                                       __m256i left, __m256i right) {
  const __m256i silent = _mm256_cmpeq_epi32(v, _mm256_setzero_si256());
  const __m256i amplitude = _mm256_andnot_si256(
      silent, _mm256_add_epi32(_mm256_and_si256(v, _mm256_set1_epi32(0xFF)), _mm256_set1_epi32(256)));
  const __m256i down = _mm256_sub_epi32(_mm256_set1_epi32(15), _mm256_srli_epi32(v, 8));
  const __m256i p = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(points)));
  __m256i* l = reinterpret_cast<__m256i*>(mix_left);
  __m256i* r = reinterpret_cast<__m256i*>(mix_right);
  _mm256_storeu_si256(l, _mm256_add_epi32(_mm256_loadu_si256(l), ramp_gained(p, amplitude, down, left)));
  _mm256_storeu_si256(r, _mm256_add_epi32(_mm256_loadu_si256(r), ramp_gained(p, amplitude, down, right)));
}

__attribute__((target("avx2"))) std::uint32_t mix_ramp_avx2(const std::int16_t* points, std::uint32_t n,
                                                            std::int32_t volume, std::int32_t volume_step,
                                                            std::int32_t pan_left, std::int32_t pan_right,
                                                            std::int32_t* mix_left, std::int32_t* mix_right) {
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  __m256i v = _mm256_add_epi32(_mm256_set1_epi32(volume), _mm256_mullo_epi32(lanes, _mm256_set1_epi32(volume_step)));
  const __m256i stride = _mm256_set1_epi32(volume_step * 8);
  const __m256i left = _mm256_set1_epi32(pan_left);
  const __m256i right = _mm256_set1_epi32(pan_right);
  const std::uint32_t whole = n & ~7u;
  for (std::uint32_t k = 0; k < whole; k += 8) {
    ramp_group(mix_left + k, mix_right + k, points + k, v, left, right);
    v = _mm256_add_epi32(v, stride);
  }
  if (whole < n) {
    // The last points copied out, so that nothing past the run is read; the
    // lanes past it take points of 0, which add nothing at any volume (over
    // the mix's slack).
    alignas(16) std::int16_t last[8] = {};
    std::copy(points + whole, points + n, last);
    ramp_group(mix_left + whole, mix_right + whole, last, v, left, right);
  }
  return n;
}

// Eight frames at a time: the interleaving unpacks and the saturating pack
// work within each 128-bit half, which keeps the frames in order.
__attribute__((target("avx2"))) std::uint32_t mix_to_output_avx2(std::int32_t* mix_left, std::int32_t* mix_right,
                                                                 std::uint32_t frames, std::int16_t* out) {
  std::uint32_t i = 0;
  for (; i + 8 <= frames; i += 8) {
    __m256i* left = reinterpret_cast<__m256i*>(&mix_left[i]);
    __m256i* right = reinterpret_cast<__m256i*>(&mix_right[i]);
    const __m256i l = _mm256_srai_epi32(_mm256_loadu_si256(left), kOutputShift);
    const __m256i r = _mm256_srai_epi32(_mm256_loadu_si256(right), kOutputShift);
    _mm256_storeu_si256(left, _mm256_setzero_si256());
    _mm256_storeu_si256(right, _mm256_setzero_si256());
    const __m256i packed = _mm256_packs_epi32(_mm256_unpacklo_epi32(l, r), _mm256_unpackhi_epi32(l, r));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(&out[2 * i]), packed);
  }
  return i;
}
#endif

std::uint32_t mix_ramp(const std::int16_t* points, std::uint32_t n, std::int32_t volume, std::int32_t volume_step,
                       std::int32_t pan_left, std::int32_t pan_right, std::int32_t* mix_left, std::int32_t* mix_right) {
#if defined(__x86_64__)
  if (g_mixing != Mixing::plain)
    return mix_ramp_avx2(points, n, volume, volume_step, pan_left, pan_right, mix_left, mix_right);
#else
  static_cast<void>(points), static_cast<void>(n), static_cast<void>(volume), static_cast<void>(volume_step);
  static_cast<void>(pan_left), static_cast<void>(pan_right), static_cast<void>(mix_left), static_cast<void>(mix_right);
#endif
  return 0;
}

void mix_to_output(std::int32_t* mix_left, std::int32_t* mix_right, std::uint32_t frames, std::int16_t* out) {
  std::uint32_t i = 0;
#if defined(__x86_64__)
  if (g_mixing != Mixing::plain) i = mix_to_output_avx2(mix_left, mix_right, frames, out);
  // Four frames at a time: shift, interleave, saturate to 16 bits.
  for (; i + 4 <= frames; i += 4) {
    __m128i* left = reinterpret_cast<__m128i*>(&mix_left[i]);
    __m128i* right = reinterpret_cast<__m128i*>(&mix_right[i]);
    __m128i l = _mm_srai_epi32(_mm_loadu_si128(left), kOutputShift);
    __m128i r = _mm_srai_epi32(_mm_loadu_si128(right), kOutputShift);
    _mm_storeu_si128(left, _mm_setzero_si128());
    _mm_storeu_si128(right, _mm_setzero_si128());
    __m128i packed = _mm_packs_epi32(_mm_unpacklo_epi32(l, r), _mm_unpackhi_epi32(l, r));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&out[2 * i]), packed);
  }
#endif
  for (; i < frames; ++i) {
    out[2 * i] = static_cast<std::int16_t>(std::clamp(mix_left[i] >> kOutputShift, -32768, 32767));
    out[2 * i + 1] = static_cast<std::int16_t>(std::clamp(mix_right[i] >> kOutputShift, -32768, 32767));
    mix_left[i] = 0;
    mix_right[i] = 0;
  }
}

Mixing set_mixing(Mixing mixing) {
  Mixing was = g_mixing;
#if defined(__x86_64__)
  g_mixing = host_mixing(mixing);
#else
  static_cast<void>(mixing);
#endif
  return was;
}

Mixing mixing() { return g_mixing; }

}  // namespace platform::gf1_mixer
