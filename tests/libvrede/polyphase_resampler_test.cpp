// The fixed-ratio resampler: its response measured from the outside (tones
// through it, their level and their images in the 16-bit output) against
// libsoxr's high quality on the same input, the same output on every path of
// its loops, its length and timing, and rates whose fraction is too large.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "libvrede/polyphase_resampler.h"
#include "libvrede/soxr_library.h"
#include "platform/gf1.h"
#include "tests/support/card_signal.h"

namespace vrede_test {
namespace {

constexpr double kOut = 44100;
constexpr double kSeconds = 3;

using Resample = std::function<std::vector<std::int16_t>(const std::vector<std::int16_t>&, double rate)>;

// Fed in blocks of 700 frames, as the card's ticks come.
std::vector<std::int16_t> polyphase(const std::vector<std::int16_t>& in, double rate, double out_rate = kOut) {
  auto r = vrede::PolyphaseResampler::make(
      platform::Gf1::kClockHz, static_cast<std::uint64_t>(std::llround(out_rate * platform::Gf1::kClockHz / rate)));
  std::vector<std::int16_t> out;
  for (std::size_t at = 0; at < in.size() / 2; at += 700)
    r->feed(in.data() + 2 * at, std::min<std::size_t>(700, in.size() / 2 - at), out);
  r->flush(out);
  return out;
}

// libsoxr's high quality, without dither, as the render used it before.
std::vector<std::int16_t> soxr_hq(const std::vector<std::int16_t>& in, double rate) {
  const vrede::SoxrLibrary& soxr = vrede::soxr_library();
  soxr_t s = vrede::create_soxr_resampler(rate, kOut);
  std::vector<std::int16_t> out(in.size() * 3 + 4096);
  std::size_t used = 0, made = 0, end = 0;
  soxr.soxr_process(s, in.data(), in.size() / 2, &used, out.data(), out.size() / 2, &made);
  soxr.soxr_process(s, nullptr, 0, nullptr, out.data() + 2 * made, out.size() / 2 - made, &end);
  soxr.soxr_delete(s);
  out.resize(2 * (made + end));
  return out;
}

// A tone with triangular dither of one step, so that its rounding to 16
// bits adds noise spread thinly over the band rather than lines that could
// fall on an image.
std::vector<std::int16_t> tone(double rate, double hz, double amplitude) {
  const auto frames = static_cast<std::size_t>(kSeconds * rate);
  std::vector<std::int16_t> v(2 * frames);
  std::uint32_t noise = 12345;
  auto uniform = [&noise] {
    noise = noise * 1664525u + 1013904223u;
    return static_cast<double>(noise >> 8) / 16777216.0;
  };
  for (std::size_t i = 0; i < frames; ++i) {
    const double s = amplitude * std::sin(2 * M_PI * hz * static_cast<double>(i) / rate);
    const double dither = uniform() - uniform();
    v[2 * i] = static_cast<std::int16_t>(std::lround(s + dither));
    v[2 * i + 1] = static_cast<std::int16_t>(std::lround(-s - dither));
  }
  return v;
}

// A Kaiser window (beta 20) whose leakage lies far below what is measured.
const std::vector<double>& window(std::size_t n) {
  static std::vector<double> w;
  if (w.size() != n) {
    auto i0 = [](double x) {
      double sum = 1, term = 1;
      for (int k = 1; k < 200; ++k) sum += term *= (x / (2 * k)) * (x / (2 * k));
      return sum;
    };
    w.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
      const double u = 2.0 * static_cast<double>(i) / static_cast<double>(n - 1) - 1;
      w[i] = i0(20 * std::sqrt(std::max(0.0, 1 - u * u)));
    }
  }
  return w;
}

// The level of `hz` in the left channel's middle second and a half.
double level(const std::vector<std::int16_t>& out, double hz, double out_rate = kOut) {
  const std::size_t frames = out.size() / 2, from = frames / 4, n = frames / 2;
  const std::vector<double>& w = window(n);
  const std::complex<double> turn = std::polar(1.0, -2 * M_PI * hz / out_rate);
  std::complex<double> acc = 0, at = std::polar(1.0, -2 * M_PI * hz * static_cast<double>(from) / out_rate);
  double weights = 0;
  for (std::size_t i = 0; i < n; ++i) {
    acc += w[i] * static_cast<double>(out[2 * (from + i)]) * at;
    at *= turn;
    weights += w[i];
  }
  return 2 * std::abs(acc) / weights;
}

double db(double ratio) { return 20 * std::log10(std::max(ratio, 1e-12)); }

struct Response {
  double ripple_db;         // largest less smallest gain in the passband
  double worst_image_db;    // the loudest image of a tone, against the tone
};

// Tones through the passband (to 91.3 % of the input's Nyquist frequency,
// where the response must be flat) and through the band above it to the
// Nyquist frequency, and the images that resampling up leaves at F - f and
// F + f (below the output's Nyquist frequency; from the Nyquist frequency on
// they must be gone).
Response measure(const Resample& resample, unsigned voices) {
  const double rate = platform::Gf1::kClockHz / static_cast<double>(voices);
  const double nyquist = rate / 2, edge = 0.913 * nyquist;
  const double amplitude = 30000;
  Response r{0, -400};
  double lowest = 1e9, highest = -1e9;
  std::vector<double> tones;
  for (int k = 1; k <= 10; ++k) tones.push_back(edge * k / 10 - 7.3);
  for (double share : {0.95, 0.99}) tones.push_back(share * nyquist);
  for (double f : tones) {
    const auto out = resample(tone(rate, f, amplitude), rate);
    if (f <= edge) {
      const double gain = db(level(out, f) / amplitude);
      lowest = std::min(lowest, gain);
      highest = std::max(highest, gain);
    }
    for (double image : {rate - f, rate + f})
      if (image < kOut / 2 - 200) r.worst_image_db = std::max(r.worst_image_db, db(level(out, image) / amplitude));
  }
  r.ripple_db = highest - lowest;
  return r;
}

TEST(PolyphaseResampler, ResponseAsFlatAndImagesAsLowAsTheResamplerBefore) {
  for (unsigned voices : {16u, 32u}) {
    const Response ours = measure([](const auto& in, double rate) { return polyphase(in, rate); }, voices);
    const Response before = measure(soxr_hq, voices);
    const std::string figures = std::to_string(voices) + " voices: ripple " + std::to_string(ours.ripple_db) +
                                " dB (before " + std::to_string(before.ripple_db) + "), worst image " +
                                std::to_string(ours.worst_image_db) + " dB (before " +
                                std::to_string(before.worst_image_db) + ")";
    EXPECT_LE(ours.ripple_db, std::max(before.ripple_db, 0.002)) << figures;
    EXPECT_LE(ours.worst_image_db, before.worst_image_db + 1) << figures;
    EXPECT_LE(ours.worst_image_db, -125) << figures;
  }
}

// The card's output at voice counts of an odd and an even fraction, fed in
// uneven blocks.
std::vector<std::int16_t> in_blocks(const std::vector<std::int16_t>& in, std::uint64_t output_rate_x_voices,
                                    const std::vector<std::size_t>& blocks) {
  auto r = vrede::PolyphaseResampler::make(platform::Gf1::kClockHz, output_rate_x_voices);
  std::vector<std::int16_t> out;
  std::size_t at = 0;
  for (std::size_t i = 0; at < in.size() / 2; ++i) {
    const std::size_t n = std::min(blocks[i % blocks.size()], in.size() / 2 - at);
    r->feed(in.data() + 2 * at, n, out);
    at += n;
  }
  r->flush(out);
  return out;
}

// Each output frame lies at its own time in the input: a tone comes out as
// the same tone sampled at the output rate, with no delay, up or down; and
// down, a tone above the output's Nyquist frequency is gone rather than
// folded into the band.
TEST(PolyphaseResampler, FramesKeepTheirTimeUpAndDown) {
  const struct {
    unsigned voices;
    double out;
  } cases[] = {{15, 44100}, {16, 44100}, {23, 44100}, {32, 44100}, {14, 22050}, {16, 22050}, {14, 48000}};
  for (const auto& c : cases) {
    const double rate = platform::Gf1::kClockHz / static_cast<double>(c.voices);
    const double hz = 0.6 * std::min(rate, c.out) / 2, amplitude = 20000;
    const auto out = polyphase(tone(rate, hz, amplitude), rate, c.out);
    double error = 0, signal = 0;
    for (std::size_t i = out.size() / 8; i < out.size() / 2 - out.size() / 8; ++i) {
      const double ideal = amplitude * std::sin(2 * M_PI * hz * static_cast<double>(i) / c.out);
      error += (out[2 * i] - ideal) * (out[2 * i] - ideal);
      signal += ideal * ideal;
    }
    EXPECT_LT(10 * std::log10(error / signal), -85) << c.voices << " voices to " << c.out;
    if (c.out < rate) {
      const double above = 0.75 * rate / 2;  // folds to out - above where not removed
      const auto folded = polyphase(tone(rate, above, amplitude), rate, c.out);
      EXPECT_LT(db(level(folded, c.out - above, c.out) / amplitude), -120) << c.voices << " voices to " << c.out;
    }
  }
}

// Every path of the loops gives the same bits, however the input comes, and
// as many frames as the input's length at the output rate, rounded up.
TEST(PolyphaseResampler, EveryPathAndEveryBlockingGiveTheSameFrames) {
  const vrede::Resampling was = vrede::resampling();
  for (unsigned voices : {17u, 24u, 32u}) {
    const double rate = platform::Gf1::kClockHz / static_cast<double>(voices);
    const auto in = test_support::card_signal(30011, rate);
    const std::uint64_t scaled = 44100ull * voices;
    vrede::set_resampling(vrede::Resampling::plain);
    const auto expected = in_blocks(in, scaled, {30011});
    EXPECT_EQ(expected.size() / 2, (30011 * scaled + platform::Gf1::kClockHz - 1) / platform::Gf1::kClockHz);
    for (auto path : {vrede::Resampling::plain, vrede::Resampling::vector, vrede::Resampling::vector_512}) {
      if (vrede::set_resampling(path) != path) continue;
      EXPECT_EQ(in_blocks(in, scaled, {30011}), expected) << voices << " voices, path " << static_cast<int>(path);
      EXPECT_EQ(in_blocks(in, scaled, {1, 700, 3, 96, 1500}), expected)
          << voices << " voices, path " << static_cast<int>(path);
    }
  }
  vrede::set_resampling(was);
}

// Rates whose fraction would need a table too large get no filter (the
// caller resamples otherwise); the card's rates to 44.1 and 48 kHz get one.
TEST(PolyphaseResampler, OnlyFractionsWithATableOfReasonableSize) {
  EXPECT_EQ(vrede::PolyphaseResampler::make(platform::Gf1::kClockHz, 44101ull * 16), nullptr);
  EXPECT_EQ(vrede::PolyphaseResampler::make(platform::Gf1::kClockHz, 48000ull * 32), nullptr);
  for (unsigned voices = 15; voices <= 32; ++voices) {
    auto r = vrede::PolyphaseResampler::make(platform::Gf1::kClockHz, 44100ull * voices);
    ASSERT_NE(r, nullptr) << voices;
    EXPECT_EQ(r->phases(), voices / std::gcd(voices, 14u)) << voices;
  }
  EXPECT_NE(vrede::PolyphaseResampler::make(platform::Gf1::kClockHz, 48000ull * 14), nullptr);
}

}  // namespace
}  // namespace vrede_test
