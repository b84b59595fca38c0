// Import of a 1 MiB XM song: 16 channels, 52 patterns of 64 busy rows,
// eight 8-bit and two 16-bit samples. The whole import (read, convert, lay
// the samples out for the card, write the module) against reading the file
// alone, and against a peer tracker-music library loading the same file.
#include <benchmark/benchmark.h>
#include <xmp.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

#include "tools/tracker/song_import.h"
#include "tools/tracker/xm_reader.h"
#include "tools/tracker/xm_writer.h"

namespace {

// A sine of `step` radians a point, shaped by a cosine seven times slower. The peak stays within
// the sample width: 100 for 8 bits, 20000 for 16. The loop covers the middle half, so 65536 points
// loop from 16384 for 32768 points.
tracker::XmSample wave(std::uint32_t points, bool sixteen_bit, double step) {
  tracker::XmSample s;
  s.sixteen_bit = sixteen_bit;
  s.points.resize(points);
  for (std::uint32_t k = 0; k < points; ++k)
    s.points[k] = static_cast<std::int16_t>((sixteen_bit ? 20000 : 100) * std::sin(k * step) * std::cos(k * step / 7));
  s.loop_type = 1;
  s.loop_start = points / 4;
  s.loop_length = points / 2;
  return s;
}

// The size comes from two parts: eight samples of 64 KiB and two of 128 KiB make 786432 bytes, and
// 52 * 64 * 16 = 53248 cells at about five bytes each add some 266000, together about 1 MiB.
std::vector<std::uint8_t> large_xm() {
  tracker::XmSong song;
  song.name = "bench";
  song.channels = 16;
  song.speed = 6;
  song.bpm = 125;
  for (unsigned i = 0; i < 10; ++i) {
    tracker::XmInstrument ins;
    ins.samples.push_back(i < 8 ? wave(64 << 10, false, 0.01 + i * 0.003) : wave(64 << 10, true, 0.02 * i));
    ins.volume_envelope.count = 4;
    ins.volume_envelope.points[0] = {0, 64};
    ins.volume_envelope.points[1] = {10, 40};
    ins.volume_envelope.points[2] = {30, 50};
    ins.volume_envelope.points[3] = {80, 0};
    // Index of the point held while the note is on, here {30, 50}.
    ins.volume_envelope.sustain = 2;
    ins.volume_envelope.type = tracker::kXmEnvelopeOn | tracker::kXmEnvelopeSustain;
    ins.fadeout = 400;
    song.instruments.push_back(std::move(ins));
  }
  // Effects with a meaning in the module: arpeggio, slides, vibrato,
  // volume slide, panning, fine slides.
  const std::uint8_t effects[][2] = {{0, 0x37}, {1, 4}, {2, 3}, {4, 0x46}, {10, 0x02}, {8, 0x90}, {14, 0x12}, {12, 40}};
  for (unsigned p = 0; p < 52; ++p) {
    tracker::XmPattern pattern;
    pattern.rows = 64;
    pattern.cells.resize(64 * song.channels);
    for (unsigned r = 0; r < 64; ++r)
      for (unsigned c = 0; c < song.channels; ++c) {
        // The running number of the cell in the song, from which its fields are derived so that
        // neighbours differ. The factors 16 and 1024 (64 rows of 16) repeat the channel and row
        // counts above and must change with them. For k = 100 the note is 1 + 700 % 90 = 71, the
        // instrument 1, the volume 0x34 and the effect {10, 0x02}. As 16 is a multiple of 8, a
        // channel keeps the same effect throughout.
        const unsigned k = p * 1024 + r * 16 + c;
        tracker::XmCell& cell = pattern.cells[r * song.channels + c];
        // Notes stay within 1 to 90, below 97, which is key-off in XM.
        cell.note = static_cast<std::uint8_t>(1 + k * 7 % 90);
        cell.instrument = static_cast<std::uint8_t>(1 + k % 10);
        cell.volume = static_cast<std::uint8_t>(0x10 + k % 64);
        cell.effect = effects[k % 8][0];
        cell.param = effects[k % 8][1];
      }
    song.patterns.push_back(std::move(pattern));
    song.orders.push_back(static_cast<std::uint8_t>(p));
  }
  return tracker::write_xm(song);
}

// Built on the first call and then shared, so the benchmarks load identical bytes. Each one calls
// this before its loop, which keeps the building out of the timing.
const std::vector<std::uint8_t>& file() {
  static const std::vector<std::uint8_t> bytes = large_xm();
  return bytes;
}

void BM_xm_import(benchmark::State& state) {
  const std::vector<std::uint8_t>& xm = file();
  std::chrono::duration<double, std::milli> spent{};
  for (auto _ : state) {
    // This clock covers the import alone; the library's own time also includes freeing the result
    // at the end of each iteration. The "ms" counter is the mean of these spans.
    const auto start = std::chrono::steady_clock::now();
    tracker::ImportResult r = tracker::import_xm(xm, {});
    spent += std::chrono::steady_clock::now() - start;
    if (!r.ok()) state.SkipWithError(r.error.c_str());
    benchmark::DoNotOptimize(r.mxm.data());
  }
  state.counters["file_bytes"] = static_cast<double>(xm.size());
  state.counters["ms"] = spent.count() / static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * xm.size()));
}
BENCHMARK(BM_xm_import)->Unit(benchmark::kMillisecond);

// Reading the file into the song's fields, nothing converted.
void BM_xm_import_baseline_read_only(benchmark::State& state) {
  const std::vector<std::uint8_t>& xm = file();
  for (auto _ : state) {
    tracker::XmReadResult r = tracker::parse_xm(xm);
    if (!r.song) state.SkipWithError(r.error.c_str());
    benchmark::DoNotOptimize(r.song->patterns.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * xm.size()));
}
BENCHMARK(BM_xm_import_baseline_read_only)->Unit(benchmark::kMillisecond);

// The peer library loading the same file into its own structures.
void BM_xm_import_baseline_peer_load(benchmark::State& state) {
  const std::vector<std::uint8_t>& xm = file();
  // One context serves all iterations. A loaded module is released before the next load, so the
  // timing includes that release; a failed load leaves the loop and still reaches the freeing of
  // the context.
  xmp_context ctx = xmp_create_context();
  for (auto _ : state) {
    if (xmp_load_module_from_memory(ctx, xm.data(), static_cast<long>(xm.size())) != 0) {
      state.SkipWithError("the peer does not load the file");
      break;
    }
    xmp_release_module(ctx);
  }
  xmp_free_context(ctx);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * xm.size()));
}
BENCHMARK(BM_xm_import_baseline_peer_load)->Unit(benchmark::kMillisecond);

}  // namespace
