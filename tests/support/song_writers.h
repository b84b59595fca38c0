#pragma once
// Small songs in the formats import reads through libxmp, written by the
// tests' own code: ProTracker MOD, Scream Tracker 3 S3M and Impulse Tracker
// IT, with only what the tests need (8-bit samples, patterns of cells,
// IT instruments with their keyboard and envelopes).
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace foreign_test {

// A looping square wave of `length` points, as signed bytes.
std::vector<std::int8_t> square_wave(std::uint32_t length);

// ---------------------------------------------------------------- MOD

struct ModCell {
  std::uint16_t period = 0;  // 0 none; ProTracker's periods, 856 (C-1) to 113 (B-3)
  std::uint8_t sample = 0;   // 0 none, 1..31
  std::uint8_t effect = 0, param = 0;
};

struct ModSample {
  std::vector<std::int8_t> data;  // an even number of points
  std::uint8_t finetune = 0;      // 0..15 (8..15 are -8..-1)
  std::uint8_t volume = 64;
  std::uint32_t loop_start = 0, loop_length = 0;  // in points; a length of 2 or less is no loop
};

struct ModSong {
  unsigned channels = 4;  // 4 ("M.K."), or 1..32 ("xCHN", "xxCH")
  std::vector<std::uint8_t> orders = {0};
  std::vector<std::vector<ModCell>> patterns;  // 64 rows x channels each
  std::vector<ModSample> samples;               // at most 31
  ModCell& cell(unsigned pattern, unsigned row, unsigned channel);
};

// ProTracker's period of a note, "C-1" to "B-3", finetune 0.
std::uint16_t pt_period(const char* name);

// A song of `channels` channels and one pattern, with one sample (a square
// wave at volume 64).
ModSong mod_song(unsigned channels = 4);

std::vector<std::uint8_t> write_mod(const ModSong& song);

// ---------------------------------------------------------------- S3M

struct S3mCell {
  std::uint8_t note = 255;  // 255 none, 254 note cut, else octave << 4 | semitone
  std::uint8_t instrument = 0;
  int volume = -1;  // -1 none, 0..64
  char command = 0;  // 0 none, 'A'..'Z'
  std::uint8_t info = 0;
};

struct S3mSample {
  std::vector<std::int8_t> data;
  std::uint8_t volume = 64;
  std::uint32_t c2spd = 8363;
  bool loop = true;  // over the whole sample
};

struct S3mSong {
  unsigned channels = 4;
  std::vector<std::uint8_t> orders = {0};
  std::vector<std::vector<S3mCell>> patterns;  // 64 rows x channels each
  std::vector<S3mSample> samples;
  std::uint8_t speed = 6, tempo = 125, global_volume = 64;
  bool fast_slides = false;
  bool stereo = true;
  std::vector<std::uint8_t> panning;  // 0..15 per channel; empty: left and right alternately
  S3mCell& cell(unsigned pattern, unsigned row, unsigned channel);
};

// A note of octave 0..7 and semitone 0..11 ("C-4" = 0x40).
std::uint8_t s3m_note(const char* name);

S3mSong s3m_song(unsigned channels = 4);

std::vector<std::uint8_t> write_s3m(const S3mSong& song);

}  // namespace foreign_test

namespace foreign_test {

// ---------------------------------------------------------------- IT

struct ItCell {
  int note = -1;  // -1 none, 0..119 (C-0 .. B-9), 255 note off, 254 note cut
  std::uint8_t instrument = 0;
  int volume = -1;  // -1 none, else the volume column byte (0..64 volume, 128..192 panning, ...)
  char command = 0;  // 0 none, 'A'..'Z'
  std::uint8_t info = 0;
};

struct ItSample {
  std::vector<std::int8_t> data{};
  std::vector<std::int16_t> data16{};  // a 16-bit sample instead, when not empty
  std::uint8_t volume = 64, global_volume = 64;
  std::uint32_t c5speed = 8363;
  bool loop = true;  // over the whole sample
  int panning = -1;  // -1 none, 0..64
};

struct ItEnvelope {
  bool on = false;
  std::vector<std::pair<std::uint16_t, std::int8_t>> points;  // (tick, value): volume 0..64, panning -32..32
  int loop_start = -1, loop_end = -1;        // -1 none
  int sustain_start = -1, sustain_end = -1;  // -1 none
};

struct ItInstrument {
  std::uint8_t new_note_action = 0;  // 0 cut, 1 continue, 2 note off, 3 fade
  std::uint16_t fadeout = 0;          // 0..256 (of 1024, each tick after a note off)
  std::uint8_t global_volume = 128;
  std::array<std::uint8_t, 120> sample_of{};  // the sample (1-based, 0 none) of each note; all 1 when left 0
  ItEnvelope volume, panning, pitch;
};

struct ItSong {
  unsigned channels = 4;
  std::vector<std::uint8_t> orders = {0};
  std::vector<std::vector<ItCell>> patterns;  // rows x channels each
  unsigned rows = 64;
  std::vector<ItSample> samples;
  std::vector<ItInstrument> instruments;  // empty: sample mode
  bool linear = true;
  std::uint8_t speed = 6, tempo = 125, global_volume = 128, mix_volume = 48;
  std::vector<std::uint8_t> channel_volume;  // 0..64 each; empty: all 64
  std::vector<std::uint8_t> channel_panning;  // 0..64, or 100 for surround, each; empty: 16 and 48 by turns
  ItCell& cell(unsigned pattern, unsigned row, unsigned channel);
};

// A note name of octaves 0..9 ("C-5" = 60).
int it_note(const char* name);

// A song of `channels` channels and one pattern in sample mode, with one
// sample (a square wave).
ItSong it_song(unsigned channels = 4);

std::vector<std::uint8_t> write_it(const ItSong& song);

}  // namespace foreign_test
