// Songs of each format as a tracker musician writes them (a bass line,
// chords in arpeggio, a lead with vibrato and slides, drums; quiet and loud
// sections), built in code, written by the tests' MOD, S3M and IT writers,
// imported and rendered on the emulated card, against libopenmpt's render of
// the same file: the loudness of every second, each render's level taken
// from its own median (the card's output and libopenmpt's mix are set to
// other overall levels).
#include <gtest/gtest.h>

#include <libopenmpt/libopenmpt.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

#include "libvrede/song_render.h"
#include "tests/support/song_writers.h"
#include "tests/tracker/real_songs.h"
#include "tools/tracker/song_import.h"

namespace {

using namespace foreign_test;

constexpr int kRate = 44100;

// A musician's score, format-neutral: each cell a note (semitones above the
// lowest C of ProTracker's range, or -1), its sample (1 bass, 2 lead, 3 drum),
// a volume (0..64, or -1) and an effect among those every format has.
enum class Fx { none, arpeggio, vibrato, slide_down, slide_up, porta };
struct Step {
  int note = -1, sample = 0, volume = -1;
  Fx fx = Fx::none;
  std::uint8_t param = 0;
};
constexpr unsigned kPatterns = 6;

// Section by section: the intro (bass alone, quiet), then the band, a break
// (drums alone), the band louder, and a fade at the end.
Step band_score(unsigned pattern, unsigned row, unsigned channel) {
  static const int kRoots[kPatterns] = {0, 5, 7, 0, 3, 7};
  static const int kMelody[16] = {12, 15, 19, 17, 15, 12, 10, 12, 15, 17, 19, 22, 19, 17, 15, 14};
  const int root = kRoots[pattern];
  const bool band = pattern == 1 || pattern == 3 || pattern == 4 || pattern == 5;
  const int loud = pattern >= 3 ? 16 : 0;
  switch (channel) {
    case 0:  // bass, every 4 rows
      if (pattern == 2) return {};
      if (row % 4 == 0) return {.note = root + (row % 8 ? 7 : 0), .sample = 1, .volume = pattern == 0 ? 24 : 40 + loud};
      if (pattern == 5 && row % 8 == 2) return {.fx = Fx::slide_down, .param = 0x02};
      return {};
    case 1:  // chords in arpeggio, a note each 16 rows
      if (!band) return {};
      if (row % 16 == 0) return {.note = root + 12, .sample = 2, .volume = 20 + loud, .fx = Fx::arpeggio, .param = 0x47};
      return {.fx = Fx::arpeggio, .param = 0x47};
    case 2:  // the lead: two rows a note, vibrato on the held ones, a slide now and then
      if (!band) return {};
      if (row % 2 == 0) return {.note = root + kMelody[row / 4 % 16], .sample = 2, .volume = 28 + loud};
      if (row % 8 == 3) return {.fx = Fx::porta, .param = 0x10};
      return {.fx = Fx::vibrato, .param = 0x44};
    default:  // drums
      if (pattern == 0) return {};
      if (row % 4 == 0) return {.note = 12, .sample = 3, .volume = 56};
      if (row % 2 == 0) return {.note = 24, .sample = 3, .volume = pattern == 2 ? 40 : 24};
      if (pattern == 5 && row % 4 == 1) return {.fx = Fx::slide_up, .param = 0x10};
      return {};
  }
}

// The song of 4 channels, or of 8: the second band an octave up and
// quieter, playing in every other section.
Step score(unsigned pattern, unsigned row, unsigned channel) {
  if (channel < 4) return band_score(pattern, row, channel);
  if (pattern % 2 == 0) return {};
  Step st = band_score(pattern, row, channel - 4);
  if (st.note >= 0) st.note = std::min(st.note + 12, 35);
  if (st.volume >= 0) st.volume = st.volume * 3 / 4;
  return st;
}

std::vector<std::int8_t> saw(std::uint32_t length, std::uint32_t period) {
  std::vector<std::int8_t> d(length);
  for (std::uint32_t k = 0; k < length; ++k) d[k] = static_cast<std::int8_t>(static_cast<int>(k % period * 200 / period) - 100);
  return d;
}
std::vector<std::int8_t> noise(std::uint32_t length) {
  std::vector<std::int8_t> d(length);
  std::uint32_t x = 12345;
  for (std::uint32_t k = 0; k < length; ++k) {
    x = x * 1103515245 + 12345;
    d[k] = static_cast<std::int8_t>(static_cast<int>((x >> 16) % 200 - 100) * static_cast<int>(length - k) / static_cast<int>(length));
  }
  return d;
}

const char* kPtNames[36] = {"C-1", "C#1", "D-1", "D#1", "E-1", "F-1", "F#1", "G-1", "G#1", "A-1", "A#1", "B-1",
                            "C-2", "C#2", "D-2", "D#2", "E-2", "F-2", "F#2", "G-2", "G#2", "A-2", "A#2", "B-2",
                            "C-3", "C#3", "D-3", "D#3", "E-3", "F-3", "F#3", "G-3", "G#3", "A-3", "A#3", "B-3"};

// The score's patterns, one after the other in the order list, each cell
// written by `put` in the format's own terms.
template <typename Song, typename Put>
void write_score(Song& s, unsigned channels, const Put& put) {
  s.orders.clear();
  for (unsigned p = 0; p < kPatterns; ++p) {
    s.orders.push_back(static_cast<std::uint8_t>(p));
    for (unsigned r = 0; r < 64; ++r)
      for (unsigned c = 0; c < channels; ++c) put(s.cell(p, r, c), score(p, r, c));
  }
}

std::vector<std::uint8_t> mod_of_score(unsigned channels) {
  ModSong s = mod_song(channels);
  s.samples = {{.data = saw(256, 64), .volume = 64, .loop_start = 0, .loop_length = 256},
               {.data = square_wave(256), .volume = 64, .loop_start = 0, .loop_length = 256},
               {.data = noise(4000), .volume = 64}};
  write_score(s, channels, [](ModCell& cell, const Step& st) {
    if (st.note >= 0) cell.period = pt_period(kPtNames[std::min(st.note, 35)]), cell.sample = static_cast<std::uint8_t>(st.sample);
    static const std::uint8_t kFx[] = {0, 0x0, 0x4, 0xA, 0xA, 0x3};
    if (st.fx != Fx::none) cell.effect = kFx[static_cast<int>(st.fx)], cell.param = st.param;
    if (st.fx == Fx::slide_down) cell.param = st.param & 15;
    if (st.fx == Fx::slide_up) cell.param = static_cast<std::uint8_t>(st.param & 0xF0);
    if (st.volume >= 0 && st.fx == Fx::none) cell.effect = 0xC, cell.param = static_cast<std::uint8_t>(st.volume);
  });
  return write_mod(s);
}

// S3M and IT cells alike: the volume column and Scream Tracker's letters;
// `note` gives the format's note number.
template <typename Cell, typename Note>
void put_s3m_like(Cell& cell, const Step& st, const Note& note) {
  if (st.note >= 0) cell.note = note(st.note), cell.instrument = static_cast<std::uint8_t>(st.sample);
  cell.volume = st.volume;
  static const char kFx[] = {0, 'J', 'H', 'D', 'D', 'G'};
  if (st.fx != Fx::none) cell.command = kFx[static_cast<int>(st.fx)], cell.info = st.param;
  if (st.fx == Fx::slide_down) cell.info = st.param & 15;
}

std::vector<std::uint8_t> s3m_of_score(unsigned channels) {
  S3mSong s = s3m_song(channels);
  s.samples = {{.data = saw(256, 64)}, {.data = square_wave(256)}, {.data = noise(4000), .loop = false}};
  write_score(s, channels, [](S3mCell& cell, const Step& st) {
    put_s3m_like(cell, st, [](int n) { return static_cast<std::uint8_t>((3 + n / 12) << 4 | n % 12); });
  });
  return write_s3m(s);
}

std::vector<std::uint8_t> it_of_score(unsigned channels) {
  ItSong s = it_song(channels);
  s.samples = {{.data = saw(256, 64)}, {.data = square_wave(256)}, {.data = noise(4000), .loop = false}};
  write_score(s, channels, [](ItCell& cell, const Step& st) {
    put_s3m_like(cell, st, [](int n) { return static_cast<std::uint8_t>(48 + n); });
  });
  return write_it(s);
}

// The loudness of each second of a stereo render, in dB of full scale.
std::vector<double> loudness(const std::vector<std::int16_t>& pcm) {
  std::vector<double> out;
  for (std::size_t at = 0; at + 2 * kRate <= pcm.size(); at += 2 * kRate) {
    double sum = 0;
    for (std::size_t k = at; k < at + 2 * kRate; ++k) sum += static_cast<double>(pcm[k]) * pcm[k];
    out.push_back(10 * std::log10(std::max(sum / (2 * kRate), 1.0) / (32768.0 * 32768.0)));
  }
  return out;
}

// The renders end with the song's first play, or after `seconds`.
std::vector<std::int16_t> our_render(const std::vector<std::uint8_t>& song, unsigned seconds) {
  const tracker::ImportResult r = tracker::import_song(song, {.lossy = true, .fit = true});
  EXPECT_TRUE(r.ok()) << r.error;
  vrede::SongOptions options;
  options.rate = kRate;
  options.loops = 1;
  vrede::SongRender render(options);
  EXPECT_EQ(render.open(r.mxm), "");
  std::vector<std::int16_t> pcm;
  std::vector<std::int16_t> block(2 * 4096);
  while (pcm.size() < 2ull * kRate * seconds)
    if (const std::size_t n = render.render(block.data(), 4096))
      pcm.insert(pcm.end(), block.begin(), block.begin() + 2 * n);
    else
      break;
  return pcm;
}

std::vector<std::int16_t> openmpt_render(const std::vector<std::uint8_t>& song, unsigned seconds) {
  openmpt_module* mod = openmpt_module_create_from_memory2(song.data(), song.size(), nullptr, nullptr, nullptr, nullptr,
                                                           nullptr, nullptr, nullptr);
  EXPECT_TRUE(mod);
  std::vector<std::int16_t> pcm;
  if (!mod) return pcm;
  openmpt_module_set_repeat_count(mod, 0);
  std::vector<std::int16_t> block(2 * 4096);
  while (pcm.size() < 2ull * kRate * seconds)
    if (const std::size_t n = openmpt_module_read_interleaved_stereo(mod, kRate, 4096, block.data()))
      pcm.insert(pcm.end(), block.begin(), block.begin() + 2 * n);
    else
      break;
  openmpt_module_destroy(mod);
  return pcm;
}

struct Loudness {
  unsigned seconds = 0, within = 0;  // seconds compared; of those, within 1.5 dB
  double offset = 0, widest = 0;     // the median level difference; the widest departure from it
};

Loudness compare(const std::vector<std::uint8_t>& song, unsigned seconds = 3600) {
  const std::vector<double> ours = loudness(our_render(song, seconds)), theirs = loudness(openmpt_render(song, seconds));
  Loudness l;
  std::vector<double> diff;
  for (std::size_t k = 0; k < std::min(ours.size(), theirs.size()); ++k) diff.push_back(ours[k] - theirs[k]);
  if (diff.empty()) return l;
  std::vector<double> sorted = diff;
  std::sort(sorted.begin(), sorted.end());
  l.offset = sorted[sorted.size() / 2];
  for (const double d : diff) {
    ++l.seconds;
    l.widest = std::max(l.widest, std::abs(d - l.offset));
    if (std::abs(d - l.offset) <= 1.5) ++l.within;
  }
  return l;
}

TEST(LoudnessPeer, SongsOfEachFormatAreAsLoudAsLibopenmptPlaysThemSecondBySecond) {
  const std::pair<const char*, std::function<std::vector<std::uint8_t>()>> songs[] = {
      {"MOD, 4 channels", [] { return mod_of_score(4); }}, {"MOD, 8 channels", [] { return mod_of_score(8); }},
      {"S3M, 4 channels", [] { return s3m_of_score(4); }}, {"S3M, 8 channels", [] { return s3m_of_score(8); }},
      {"IT, 4 channels", [] { return it_of_score(4); }},   {"IT, 8 channels", [] { return it_of_score(8); }}};
  std::printf("| song | seconds | within 1.5 dB | widest | level against libopenmpt |\n");
  for (const auto& [name, write] : songs) {
    SCOPED_TRACE(name);
    const Loudness l = compare(write());
    std::printf("| %s | %u | %u | %.1f dB | %+.1f dB |\n", name, l.seconds, l.within, l.widest, l.offset);
    EXPECT_GE(l.seconds, 40u);
    EXPECT_GE(l.within, l.seconds * 9 / 10);
  }
}

// Real songs (scripts/real-songs), two of each format, over their first
// minute.
TEST(LoudnessPeer, RealSongsOfEachFormatAreAsLoudAsLibopenmptPlaysThemSecondBySecond) {
  const real_songs::Songs& songs = real_songs::all();
  ASSERT_EQ(songs.error, "");
  const char* const names[] = {
      "tecnoballz-data/usr/share/games/tecnoballz/musics/area1-game.mod",
      "ironseed-data/usr/share/games/ironseed/sound/INTRO2.MOD",
      "pingus-data/usr/share/games/pingus/data/music/gd-giirm.s3m",
      "bb/usr/share/bb/bb2.s3m",
      "pingus-data/usr/share/games/pingus/data/music/pingus-7.it",
      "cuyo-data/usr/share/games/cuyo/sounds/cuyo.it",
      "vodovod/usr/share/games/vodovod/walk.xm",
      "dodgindiamond2/usr/share/games/dodgindiamond2/bgm1.xm",
  };
  std::printf("| song | seconds | within 1.5 dB | widest | level against libopenmpt |\n");
  for (const char* name : names) {
    SCOPED_TRACE(name);
    const std::vector<std::uint8_t> song = real_songs::read(name);
    ASSERT_FALSE(song.empty());
    const Loudness l = compare(song, 60);
    std::printf("| %s | %u | %u | %.1f dB | %+.1f dB |\n", name, l.seconds, l.within, l.widest, l.offset);
    EXPECT_GE(l.seconds, 25u);
    EXPECT_GE(l.within, l.seconds * 9 / 10);
  }
}

}  // namespace
