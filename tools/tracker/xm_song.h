#pragma once
// An XM ("Extended Module") song in memory, field for field as the file
// holds it: the reader fills it from a file's bytes, the writer turns it back
// into them. Nothing here is converted yet: positions are in the file's own
// units (envelope points at ticks from the trigger, sample lengths and loops
// in points), notes and effects as the tracker stores them.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tracker {

// One cell of a pattern: note (0 none, 1..96, 97 key off), instrument (0
// none), volume-column byte, effect (0..35: 0-9, A-Z) and its parameter.
struct XmCell {
  std::uint8_t note = 0;
  std::uint8_t instrument = 0;
  std::uint8_t volume = 0;
  std::uint8_t effect = 0;
  std::uint8_t param = 0;
  bool empty() const { return note == 0 && instrument == 0 && volume == 0 && effect == 0 && param == 0; }
  bool operator==(const XmCell&) const = default;
};

struct XmPattern {
  std::uint16_t rows = 64;  // 1..256
  // rows x channels cells, row by row; empty when every cell is empty (the
  // file stores such a pattern without data).
  std::vector<XmCell> cells;
  XmCell cell(unsigned row, unsigned channel, unsigned channels) const {
    return cells.empty() ? XmCell{} : cells[static_cast<std::size_t>(row) * channels + channel];
  }
};

// Envelope type bits.
constexpr std::uint8_t kXmEnvelopeOn = 0x01;
constexpr std::uint8_t kXmEnvelopeSustain = 0x02;
constexpr std::uint8_t kXmEnvelopeLoop = 0x04;

struct XmEnvelopePoint {
  std::uint16_t tick = 0;   // ticks from the trigger
  std::uint16_t value = 0;  // 0..64
};

struct XmEnvelope {
  std::array<XmEnvelopePoint, 12> points{};
  std::uint8_t count = 0;  // points in use, as the file says (a damaged file may say more than 12)
  std::uint8_t sustain = 0, loop_start = 0, loop_end = 0;
  std::uint8_t type = 0;  // kXmEnvelope* bits
};

// Sample type bits.
constexpr std::uint8_t kXmLoopMask = 0x03;  // 0 none, 1 forward, 2 ping-pong
constexpr std::uint8_t kXmSixteenBit = 0x10;

struct XmSample {
  std::string name;
  bool sixteen_bit = false;
  std::vector<std::int16_t> points;  // decoded (the file stores differences)
  std::uint32_t loop_start = 0;      // in points
  std::uint32_t loop_length = 0;     // in points
  std::uint8_t loop_type = 0;        // 0 none, 1 forward, 2 ping-pong (3 as the file may say)
  std::uint8_t volume = 64;
  std::int8_t finetune = 0;  // 1/128 semitone
  std::uint8_t panning = 128;
  std::int8_t relative_note = 0;
};

// Auto-vibrato waveforms as XM numbers them.
enum XmVibratoWave : std::uint8_t { kXmSine = 0, kXmSquare = 1, kXmRampDown = 2, kXmRampUp = 3 };

struct XmInstrument {
  std::string name;
  std::array<std::uint8_t, 96> keymap{};  // sample number for notes 1..96
  XmEnvelope volume_envelope, panning_envelope;
  std::uint8_t vibrato_type = 0, vibrato_sweep = 0, vibrato_depth = 0, vibrato_rate = 0;
  std::uint16_t fadeout = 0;
  std::vector<XmSample> samples;
};

// What an MXM holds that an XM has no field for, kept in a block after the
// last sample's data, where trackers and players do not look. Written by
// export, read back by import, so that a round trip keeps them.
struct XmMxmExtras {
  std::array<std::uint8_t, 32> initial_panning{};
  std::optional<std::pair<std::int32_t, std::int32_t>> pitch_limits;  // lower, upper; none: the defaults
  bool keep_panning = false;
  // The song's name is the module file's (the module had none of its own).
  bool name_from_file = false;
  // The exact transpose of every sample, in file order (instrument by
  // instrument): an XM's finetune has half the resolution.
  std::vector<std::int16_t> transposes;
};

struct XmSong {
  std::string name;
  std::string tracker = "vrede-tool";
  // The file's version: 0x0104 (the writer writes that one), or an older
  // layout the reader read.
  std::uint16_t version = 0x0104;
  std::uint16_t channels = 0;
  std::uint16_t restart = 0;
  std::vector<std::uint8_t> orders;  // song length = orders.size(), 1..256
  bool linear = true;                // linear frequency table (else Amiga periods)
  std::uint16_t speed = 6;           // ticks per row
  std::uint16_t bpm = 125;
  std::vector<XmPattern> patterns;
  std::vector<XmInstrument> instruments;
  std::optional<XmMxmExtras> extras;
};

}  // namespace tracker
