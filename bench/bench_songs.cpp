/*
 * Provides the songs that the benchmarks run on: the built default song when there is one, and
 * five composed here from fixed plans of 4 to 32 channels. A plan's seed drives one generator
 * through its patterns and then its order list, over a set of computed instruments, and the
 * finished module is written as an MXM file. Where the built vrede-tool can export, each song also
 * gets an XM beside it. Since the draws come in a fixed sequence, adding, removing or reordering
 * one changes the music that follows and makes timings hard to compare with earlier ones.
 */
#include "bench_songs.h"


#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "tools/writers/mxm_builder.h"

namespace bench {

namespace fs = std::filesystem;

namespace {

constexpr double kPi = 3.14159265358979323846;

// A small deterministic generator, so that every run composes the same songs.
class Dice {
 public:
  // Spreads small seeds over the 32 bits. Zero is the one state that the shifts in next() could
  // not leave, and the + 1 makes seed 0 start at 1.
  explicit Dice(std::uint32_t seed) : state_(seed * 2654435761u + 1) {}
  std::uint32_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  // n must not be 0, as it is the divisor; in compose() that means a plan needs at least one
  // pattern.
  unsigned below(unsigned n) { return next() % n; }
  double unit() { return (next() >> 8) / 16777216.0; }  // 0 <= x < 1

 private:
  std::uint32_t state_;
};

// Turns a wave meant to lie within -1 to 1 into sample points. Overtones can add up to more than
// 1, so values are clamped first: 1.3 becomes 26000 in 16 bits or 110 in 8, and cannot wrap round.
// The loop's end is one past the last point.
tools::Sample points_of(bool sixteen_bit, const std::vector<double>& wave, tools::Loop loop, std::uint32_t loop_start) {
  tools::Sample s;
  s.sixteen_bit = sixteen_bit;
  const double scale = sixteen_bit ? 26000 : 110;
  for (double x : wave) s.points.push_back(static_cast<std::int16_t>(std::lround(scale * std::clamp(x, -1.0, 1.0))));
  s.loop = loop;
  s.loop_start = loop_start;
  s.loop_end = static_cast<std::uint32_t>(wave.size());
  return s;
}

// Drums: one-shot 8-bit samples that play out and stop.
tools::Sample kick() {
  std::vector<double> w(3600);
  double phase = 0;
  for (std::size_t i = 0; i < w.size(); ++i) {
    const double t = static_cast<double>(i) / w.size();
    // The phase is summed step by step because the pitch falls, from 0.07 cycles a point to about
    // 0.02. Multiplying the current pitch by i would make the wave jump.
    phase += 2 * kPi * (0.02 + 0.05 * std::exp(-8 * t));
    w[i] = std::sin(phase) * std::exp(-4 * t);
  }
  return points_of(false, w, tools::Loop::none, 0);
}

tools::Sample noise_hit(std::uint32_t length, double decay, std::uint32_t seed) {
  Dice dice(seed);
  std::vector<double> w(length);
  double low = 0;
  for (std::size_t i = 0; i < w.size(); ++i) {
    // Smooths the noise by mixing each new value with the last; the weights add up to 1, so the
    // result stays within -1 to 1.
    low = 0.6 * low + 0.4 * (2 * dice.unit() - 1);
    w[i] = low * std::exp(-decay * static_cast<double>(i) / length);
  }
  return points_of(false, w, tools::Loop::none, 0);
}

// A looped wave of `period` points with the given overtone weights.
tools::Sample tone(bool sixteen_bit, std::uint32_t periods, double period, std::initializer_list<double> overtones,
                   tools::Loop loop) {
  // The loop starts halfway, so periods should be even for the forward loop to join smoothly: the
  // bass has 40 periods of 100 points, 4000 in all, and loops from 2000, a whole 20 periods in.
  std::vector<double> w(static_cast<std::size_t>(periods * period));
  for (std::size_t i = 0; i < w.size(); ++i) {
    double v = 0;
    int k = 1;
    // k counts the weights, so a weight of 0 leaves its harmonic out but still moves on to the
    // next one.
    for (double weight : overtones) v += weight * std::sin(2 * kPi * k++ * static_cast<double>(i) / period);
    w[i] = 0.8 * v;
  }
  return points_of(sixteen_bit, w, loop, static_cast<std::uint32_t>(w.size() / 2));
}

// The position in this list is the instrument number, counted from 1, that compose_pattern writes
// into its cells. A new instrument belongs at the end.
std::vector<tools::Instrument> instruments() {
  using tools::Envelope;
  using tools::Instrument;
  std::vector<Instrument> list;
  list.push_back(Instrument::single(kick()));                      // 1 kick
  list.push_back(Instrument::single(noise_hit(5000, 5, 7)));       // 2 snare
  list.push_back(Instrument::single(noise_hit(900, 6, 11)));       // 3 hi-hat
  Instrument bass = Instrument::single(tone(true, 40, 100, {1, 0.5, 0.33, 0.25}, tools::Loop::forward));
  bass.volume_envelope = Envelope::at_ticks({{0, 64}, {6, 48}, {30, 40}});
  bass.volume_envelope.sustain = 2;
  bass.fadeout = 2048;
  list.push_back(bass);                                            // 4 bass
  Instrument pad = Instrument::single(tone(true, 160, 150, {1, 0, 0.3, 0, 0.2}, tools::Loop::bidirectional));
  pad.volume_envelope = Envelope::at_ticks({{0, 0}, {24, 64}, {60, 44}});
  pad.volume_envelope.sustain = 2;
  pad.fadeout = 512;
  pad.autovib = {.wave = 0, .sweep = 16, .depth = 6, .rate = 8};
  list.push_back(pad);                                             // 5 pad
  Instrument lead = Instrument::single(tone(false, 60, 32, {1, 0.6, 0.4, 0.3, 0.2}, tools::Loop::forward));
  lead.volume_envelope = Envelope::at_ticks({{0, 64}, {12, 52}});
  lead.volume_envelope.sustain = 1;
  lead.fadeout = 1024;
  list.push_back(lead);                                            // 6 lead
  Instrument pluck = Instrument::single(tone(false, 80, 48, {1, 0.2, 0.5}, tools::Loop::forward));
  pluck.volume_envelope = Envelope::at_ticks({{0, 64}, {8, 30}, {40, 0}});
  list.push_back(pluck);                                           // 7 pluck
  return list;
}

// channels must be at least 4, because compose_pattern fills channels 0 to 3 without asking.
// patterns must be 1 to 256, as an order is stored in 8 bits.
struct SongPlan {
  const char* name;
  std::uint32_t channels;
  std::uint8_t speed;
  std::uint8_t tempo;
  std::uint32_t patterns;
  std::uint32_t orders;
  std::uint32_t seed;
};

constexpr const char* kScale[] = {"C-", "D-", "E-", "G-", "A-"};

std::uint8_t scale_note(unsigned degree, unsigned octave) {
  // Degrees past the fifth carry into the next octave: degree 7 in octave 2 gives 7 % 5 = 2 and 7
  // / 5 = 1, so "E-3". The octave must stay a single digit.
  const std::string name = std::string(kScale[degree % 5]) + static_cast<char>('0' + octave + degree / 5);
  return tools::note(name);
}

// One pattern: drums on channels 0 and 1, bass on 2, lead on 3, chords and
// pads on the rest, each with the effects such parts use.
tools::Pattern compose_pattern(const SongPlan& plan, unsigned index, Dice& dice) {
  using namespace tools;
  Pattern p{64};
  const unsigned root = dice.below(5);
  for (std::uint32_t row = 0; row < 64; ++row) {
    // Drums.
    if (row % 8 == 0) p.put(row, {.channel = 0, .note = note("C-4"), .instrument = 1});
    else if (row % 8 == 4) p.put(row, {.channel = 0, .note = note("C-4"), .instrument = 2, .volume = volcol::set(48)});
    if (row % 2 == 0)
      p.put(row, {.channel = 1, .note = note("C-5"), .instrument = 3, .volume = volcol::set(row % 4 ? 20 : 36)});
    // Bass: a note every four rows, a slide now and then.
    if (row % 4 == 0) {
      // The bass climbs two degrees every 16 rows: rows 0 to 15 add 0, rows 48 to 63 add 6.
      Cell c{.channel = 2, .note = scale_note(root + (row / 16) * 2 + dice.below(2), 2), .instrument = 4};
      if (dice.below(4) == 0) c.effect = effect::porta_up, c.param = 0x03;
      p.put(row, c);
    } else if (row % 4 == 3 && dice.below(3) == 0) {
      p.put(row, {.channel = 2, .note = kKeyOff});
    }
    // Lead: a phrase with vibrato, rests and key-offs.
    if (row % 2 == 0 && dice.below(3) != 0) {
      Cell c{.channel = 3, .note = scale_note(root + dice.below(8), 4), .instrument = 6, .volume = volcol::set(44)};
      p.put(row, c);
    } else if (row % 2 == 1) {
      p.put(row, {.channel = 3, .effect = effect::vibrato, .param = 0x46});
    }
    // Chords and pads.
    for (std::uint32_t c = 4; c < plan.channels; ++c) {
      const auto ch = static_cast<std::uint8_t>(c);
      const unsigned voice = c % 12;  // the chords and pads of more channels double the first ones
      const bool pads = c % 2 == 0;
      // Spreads the pads' entries: channel 4 starts on rows 4 and 36, channel 6 on rows 2 and 34.
      // The start stays below 8, well ahead of the key-off on row 28.
      if (pads && row % 32 == (c * 3) % 8) {
        p.put(row, {.channel = ch, .note = scale_note(root + voice, 3), .instrument = 5, .volume = volcol::set(32)});
      } else if (pads && row % 32 == 28) {
        p.put(row, {.channel = ch, .note = kKeyOff});
      } else if (!pads && row % 8 == (c + index) % 8) {
        // The members of a braced list are evaluated left to right, so the note is drawn before
        // the volume with every compiler and the songs stay the same.
        p.put(row, {.channel = ch, .note = scale_note(root + voice + dice.below(3), 3), .instrument = 7,
                    .volume = volcol::set(30 + dice.below(20)), .effect = effect::arpeggio, .param = 0x47});
      } else if (!pads && row % 8 == (c + index + 3) % 8) {
        p.put(row, {.channel = ch, .effect = effect::volume_slide, .param = 0x02});
      }
    }
  }
  return p;
}

tools::Module compose(const SongPlan& plan) {
  tools::Module m;
  m.channels = plan.channels;
  m.speed = plan.speed;
  m.tempo = plan.tempo;
  m.instruments = instruments();
  Dice dice(plan.seed);
  for (unsigned i = 0; i < plan.patterns; ++i) m.patterns.push_back(compose_pattern(plan, i, dice));
  m.orders.clear();
  // Each pattern is played once in order before repeats are drawn: "four" has 8 patterns and 14
  // orders, so its last 6 are random.
  for (unsigned i = 0; i < plan.orders; ++i)
    m.orders.push_back(static_cast<std::uint8_t>(i < plan.patterns ? i : dice.below(plan.patterns)));
  return m;
}

// Songs of 4 to 32 channels: from 15 channels on the card runs below 44.1
// kHz (617400 / voices), so that the render resamples.
constexpr SongPlan kPlans[] = {
    {"four", 4, 6, 125, 8, 14, 4},          {"eight", 8, 6, 140, 10, 16, 2},
    {"sixteen", 16, 6, 125, 8, 14, 5},      {"twentyfour", 24, 5, 140, 10, 16, 6},
    {"thirtytwo", 32, 6, 150, 12, 16, 7},
};

void write_bytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error(path.string() + ": cannot be written");
}

// The channel count in a module's header (a 32-bit number at byte 12).
unsigned default_song_channels(const fs::path& mxm) {
  std::ifstream in(mxm, std::ios::binary);
  // Zeroed first, so a file that cannot be read gives 0 channels. The bytes are joined lowest
  // first, whatever the machine's own order.
  unsigned char field[16] = {};
  in.read(reinterpret_cast<char*>(field), sizeof field);
  return static_cast<unsigned>(field[12] | field[13] << 8 | field[14] << 16 | field[15] << 24);
}

// Tries the command by asking for its help, which ends with status 0 where the command exists.
bool has_export_command() {
  const std::string command = built_program("vrede-tool").string() + " export --help >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

}  // namespace

fs::path build_dir() {
  if (const char* build = std::getenv("VREDE_BUILD_DIR")) return build;
  std::error_code ec;
  // With the error code given, a link that cannot be read yields an empty path instead of an
  // exception, and names then resolve against the current folder.
  return fs::read_symlink("/proc/self/exe", ec).parent_path();
}

fs::path built_program(const char* name) { return build_dir() / name; }

std::vector<BenchSong> write_bench_songs(const fs::path& folder) {
  fs::create_directories(folder);
  std::vector<BenchSong> songs;
  const fs::path default_song = build_dir() / "data" / "vrede.mxm";
  if (fs::exists(default_song)) {
    fs::copy_file(default_song, folder / "vrede.mxm", fs::copy_options::overwrite_existing);
    songs.push_back({"vrede", folder / "vrede.mxm", {}, default_song_channels(default_song)});
  }
  for (const SongPlan& plan : kPlans) {
    const fs::path path = folder / (std::string(plan.name) + ".mxm");
    write_bytes(path, compose(plan).build());
    songs.push_back({plan.name, path, {}, plan.channels});
  }
  if (has_export_command()) {
    for (BenchSong& song : songs) {
      fs::path xm = fs::path(song.mxm).replace_extension(".xm");
      const std::string command = built_program("vrede-tool").string() + " export '" + song.mxm.string() +
                                  "' -o '" + xm.string() + "' >/dev/null 2>&1";
      // xm is set only after a successful export, so an empty path tells the caller that this song
      // has no XM.
      if (std::system(command.c_str()) == 0) song.xm = xm;
    }
  }
  return songs;
}

// /dev/shm is held in memory on Linux, which keeps disk speed out of the timings; elsewhere the
// usual temporary folder serves.
ScratchFolder::ScratchFolder()
    : TempFolder("vrede-bench", fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path()) {}

}  // namespace bench
