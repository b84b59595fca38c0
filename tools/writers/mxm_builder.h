#pragma once
// A small authoring library for MXM modules: a module is described in code
// (song settings, order list, patterns as lists of cells, instruments with
// keymap, envelopes, fade-out and auto-vibrato, samples with their data) and
// turned into the bytes of an MXM file.
//
// The builder lays out the file as header, patterns, instruments, sample
// data block; it places the sample data (8-bit samples first, then the
// 16-bit ones), computes every card address (the 16-bit form for 16-bit
// samples) and can store the data delta-coded.
//
//   tools::Module m;
//   m.channels = 2;
//   m.instruments.push_back(tools::Instrument::single(tools::Sample::square8(32, 16)));
//   tools::Pattern p{4};
//   p.put(0, {.channel = 0, .note = tools::note("C-4"), .instrument = 1});
//   p.put(2, {.channel = 1, .effect = tools::effect::S, .param = 3});
//   m.patterns.push_back(p);
//   m.orders = {0};
//   std::vector<std::uint8_t> file = m.build();
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "player/mxm_format.h"

namespace tools {

// A module description the builder cannot turn into a valid file.
struct MxmBuildError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// ---------------------------------------------------------------------------
// Notes

constexpr std::uint8_t kNoNote = 0;
constexpr std::uint8_t kKeyOff = 97;
constexpr std::uint8_t kLowestNote = 1;    // C-0
constexpr std::uint8_t kHighestNote = 96;  // B-7

// The note number of a name such as "C-4", "C#4" or "Bb3" (octaves 0..7,
// 12 notes each, note 1 = C-0, note 49 = C-4, the reference pitch), or
// "off" / "===" for key off. A malformed name throws MxmBuildError (in a
// constant expression it fails to compile).
constexpr std::uint8_t note(std::string_view name) {
  if (name == "off" || name == "===") return kKeyOff;
  if (name.size() != 3) throw MxmBuildError("note name must have three characters");
  constexpr int kSemitone[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
  const char letter = name[0];
  if (letter < 'A' || letter > 'G') throw MxmBuildError("note letter must be A..G");
  int semitone = kSemitone[letter - 'A'];
  if (name[1] == '#')
    semitone += 1;
  else if (name[1] == 'b')
    semitone -= 1;
  else if (name[1] != '-')
    throw MxmBuildError("note accidental must be '-', '#' or 'b'");
  if (name[2] < '0' || name[2] > '7') throw MxmBuildError("note octave must be 0..7");
  const int number = (name[2] - '0') * 12 + semitone + 1;
  if (number < kLowestNote || number > kHighestNote) throw MxmBuildError("note outside C-0..B-7");
  return static_cast<std::uint8_t>(number);
}

// ---------------------------------------------------------------------------
// Effect numbers (the format's own, player::effect) and volume-column bytes

namespace effect = player::effect;

// Volume-column bytes: the command in the high four bits, x in the low four.
namespace volcol {
constexpr std::uint8_t set(unsigned volume) {  // 0..64
  return static_cast<std::uint8_t>(0x10 + (volume > 64 ? 64 : volume));
}
constexpr std::uint8_t slide_down(unsigned x) { return static_cast<std::uint8_t>(0x60 | (x & 0xF)); }
constexpr std::uint8_t slide_up(unsigned x) { return static_cast<std::uint8_t>(0x70 | (x & 0xF)); }
constexpr std::uint8_t fine_down(unsigned x) { return static_cast<std::uint8_t>(0x80 | (x & 0xF)); }
constexpr std::uint8_t fine_up(unsigned x) { return static_cast<std::uint8_t>(0x90 | (x & 0xF)); }
constexpr std::uint8_t vibrato_speed(unsigned x) { return static_cast<std::uint8_t>(0xA0 | (x & 0xF)); }
constexpr std::uint8_t vibrato(unsigned x) { return static_cast<std::uint8_t>(0xB0 | (x & 0xF)); }
constexpr std::uint8_t panning(unsigned x) { return static_cast<std::uint8_t>(0xC0 | (x & 0xF)); }
constexpr std::uint8_t pan_left(unsigned x) { return static_cast<std::uint8_t>(0xD0 | (x & 0xF)); }
constexpr std::uint8_t pan_right(unsigned x) { return static_cast<std::uint8_t>(0xE0 | (x & 0xF)); }
constexpr std::uint8_t tone_porta(unsigned x) { return static_cast<std::uint8_t>(0xF0 | (x & 0xF)); }
}  // namespace volcol

// ---------------------------------------------------------------------------
// Patterns

// One channel's entry in a row. A note or an instrument puts both bytes in
// the file (the other as 0); a missing volume or effect leaves its cells out.
// An entry with no cells at all is allowed for channels above 0 (the note
// trigger still runs for it with every cell 0).
struct Cell {
  std::uint8_t channel = 0;
  std::uint8_t note = kNoNote;  // 1..96, kKeyOff
  std::uint8_t instrument = 0;  // 1..instrument count
  std::optional<std::uint8_t> volume{};
  std::optional<std::uint8_t> effect{};
  std::uint8_t param = 0;
};

struct Pattern {
  explicit Pattern(std::uint32_t row_count = 64) : rows(row_count) {}
  // Adds a cell to a row; cells of a row may come in any order, at most one
  // per channel.
  Pattern& put(std::uint32_t row, const Cell& cell);
  std::uint32_t row_count() const { return static_cast<std::uint32_t>(rows.size()); }

  std::vector<std::vector<Cell>> rows;
};

// The packed form of a pattern: u32 row count, then each row's entries in
// ascending channel order and its 0 byte.
std::vector<std::uint8_t> pack_pattern(const Pattern& pattern, std::uint32_t channel_count);

// ---------------------------------------------------------------------------
// Samples and instruments

enum class Loop { none, forward, bidirectional };

struct Sample {
  // The points: 8-bit samples use the low byte range -128..127, 16-bit ones
  // the whole int16 range.
  bool sixteen_bit = false;
  std::vector<std::int16_t> points;
  Loop loop = Loop::none;
  std::uint32_t loop_start = 0;  // first point of the loop
  std::uint32_t loop_end = 0;    // one past the loop's last point
  std::uint8_t default_volume = 64;
  std::uint8_t default_panning = 128;
  std::int16_t transpose = 0;  // 1/256 semitone, added to the note

  // Little test and demo waveforms: one period of a square wave repeated,
  // looped over its whole length.
  static Sample square8(std::uint32_t length, std::uint32_t period, std::int8_t amplitude = 100);
  static Sample square16(std::uint32_t length, std::uint32_t period, std::int16_t amplitude = 20000);
};

struct EnvelopePoint {
  std::uint16_t length;  // ticks from this point to the next
  std::uint16_t value;   // 0..64 (panning: 32 = centre)
};

struct Envelope {
  std::vector<EnvelopePoint> points;  // at most 12; the last one is the end point
  std::uint8_t sustain = 0xFF;        // point numbers; 0xFF (never reached) = none
  std::uint8_t loop_start = 0;
  std::uint8_t loop_end = 0xFF;
  std::optional<std::uint8_t> end;  // overrides the end point (points.size() - 1)

  // One point holding a value for good (64: volume unchanged; 32: centred panning).
  static Envelope constant(std::uint16_t value);
  // Points given at ticks from the trigger: {{0, 64}, {10, 32}, {30, 0}}.
  // The ticks must increase.
  static Envelope at_ticks(std::initializer_list<std::pair<std::uint32_t, std::uint16_t>> points);
};

struct AutoVibrato {
  std::uint8_t wave = 0;  // 0 sine, 1 rising ramp, 2 square, 3 falling ramp
  std::uint8_t sweep = 0;
  std::uint8_t depth = 0;
  std::uint8_t rate = 0;
};

struct Instrument {
  std::vector<Sample> samples;            // sample index = position here
  std::array<std::uint8_t, 96> keymap{};  // sample index for notes 1..96; all 0 by default
  std::uint16_t fadeout = 0;
  AutoVibrato autovib;
  Envelope volume_envelope = Envelope::constant(64);
  Envelope panning_envelope = Envelope::constant(32);
  // What the song it was made from says, kept in bytes the player does not
  // read: its name (22 characters at most), and whether the volume envelope
  // above stands for one the song had switched off.
  std::string name;
  bool volume_envelope_off = false;

  // Notes first..last (inclusive) play sample `index`.
  Instrument& map(std::uint8_t first_note, std::uint8_t last_note, std::uint8_t index);
  // An instrument with one sample on every note.
  static Instrument single(Sample sample);
};

// ---------------------------------------------------------------------------
// The module

// Where the builder put things: file offsets and the card addresses it
// wrote into each sample header.
struct SampleLayout {
  std::uint32_t block_offset;  // byte offset of the first point in the sample data block
  std::uint32_t start_address, loop_address, end_address;  // as in the header
  std::uint8_t voice_mode;
};
struct ModuleLayout {
  std::vector<std::uint32_t> pattern_offsets;
  std::vector<std::uint32_t> instrument_offsets;
  std::vector<std::vector<SampleLayout>> samples;  // [instrument][sample]
  std::uint32_t sample_data_offset = 0;
  std::uint32_t sample8_bytes = 0;
  std::uint32_t sample16_words = 0;
  std::uint32_t file_size = 0;
};

struct Module {
  std::string name;  // the song's (20 characters at most), kept in the first instrument's record
  std::uint32_t channels = 4;  // 1..32
  std::uint8_t speed = 6;
  std::uint8_t tempo = 125;
  bool linear = true;          // linear pitch (else Amiga periods)
  bool keep_panning = false;   // instrument triggers leave the channel panning alone
  bool delta_coded = false;    // store the sample data as differences
  // Pitch limits; unset: -15360..15360 in linear mode (an octave beyond the
  // note range on both sides), 100..219136 in Amiga mode.
  std::optional<std::int32_t> pitch_min, pitch_max;
  std::array<std::uint8_t, 32> panning = default_panning();
  std::vector<std::uint8_t> orders = {0};
  std::uint32_t restart = 0;
  std::vector<Pattern> patterns;
  std::vector<Instrument> instruments;  // instrument i + 1 at index i

  // Left, right, right, left, ... as on the classic four-channel machines.
  static std::array<std::uint8_t, 32> default_panning();

  // The limits the module is written with: its own, or those above.
  std::int32_t written_pitch_min() const { return pitch_min.value_or(linear ? -15360 : 100); }
  std::int32_t written_pitch_max() const { return pitch_max.value_or(linear ? 15360 : 219136); }

  ModuleLayout layout() const;
  std::vector<std::uint8_t> build() const;
};

// The size of the sample data block that build() lays out for these
// instruments (8-bit data, 16-bit data moved past bank boundaries, the
// padding to whole upload slices), without the card's 1 MiB limit and
// without copying any data. Throws MxmBuildError for a sample build() refuses.
std::uint64_t sample_data_bytes(const std::vector<Instrument>& instruments);

// Card address forms: the address of an 8-bit point is its byte address; a
// 16-bit point is addressed in 16-bit units within its 256 KiB bank.
constexpr std::uint32_t card_address16(std::uint32_t byte_address) {
  return (byte_address & 0xC0000u) | ((byte_address >> 1) & 0x1FFFFu);
}

// Little-endian stores into a built file, for tests that damage one field.
void put_u16(std::vector<std::uint8_t>& file, std::size_t offset, std::uint16_t value);
void put_u32(std::vector<std::uint8_t>& file, std::size_t offset, std::uint32_t value);

}  // namespace tools
