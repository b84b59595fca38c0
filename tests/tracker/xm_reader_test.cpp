// The XM reader and writer: a file laid out byte by byte, the writer's files
// read back, and damaged files refused with a message.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/tracker/xm_fixture.h"
#include "tools/tracker/song_import.h"
#include "tools/tracker/xm_reader.h"
#include "tools/tracker/xm_writer.h"

namespace {

// Builds a file piece by piece, lowest byte first as XM stores its numbers. The methods return the
// object itself, so calls can be chained in the order of the file's fields.
struct Bytes {
  std::vector<std::uint8_t> b;
  Bytes& u8(unsigned v) {
    b.push_back(static_cast<std::uint8_t>(v));
    return *this;
  }
  // The low byte goes first, so 0x0104 is stored as 04 01. u8() keeps only the lowest eight bits
  // of what it is given.
  Bytes& u16(unsigned v) { return u8(v & 0xFF).u8(v >> 8); }
  Bytes& u32(std::uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
  // Writes exactly `width` bytes: shorter text is filled up with zeros and longer text is cut.
  Bytes& text(const std::string& s, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) u8(i < s.size() ? static_cast<unsigned char>(s[i]) : 0);
    return *this;
  }
  Bytes& zeros(std::size_t n) {
    b.insert(b.end(), n, 0);
    return *this;
  }
};

// A two-channel XM with one pattern of two rows and one instrument of one
// four-point sample, laid out as a tracker writes it.
std::vector<std::uint8_t> handmade_xm() {
  Bytes x;
  x.text("Extended Module: ", 17).text("handmade", 20).u8(0x1A).text("by hand", 20).u16(0x0104);
  // The size 276 counts its own four bytes, eight 16-bit fields and 256 order bytes. The fields
  // are song length, restart, channels, patterns, instruments, flags (1 for linear pitch), speed
  // and tempo.
  x.u32(276).u16(1).u16(0).u16(2).u16(1).u16(1).u16(1).u16(5).u16(140);
  x.u8(0).zeros(255);
  // Pattern 0: channel 0 unpacked (note, instrument, volume, effect, parameter),
  // channel 1 packed (effect S, parameter 3); row 1 empty.
  x.u32(9).u8(0).u16(2).u16(10);
  // A first byte below 0x80 is a note, and all five parts follow in full. The cells of the pattern
  // take 5 + 3 + 2 = 10 bytes, the packed size given above.
  x.u8(49).u8(1).u8(0x40).u8(0x0F).u8(0x06);
  // 0x80 marks a packed cell and the lower bits say which parts follow: 0x08 the effect and 0x10
  // the parameter.
  x.u8(0x98).u8(28).u8(3);
  // Packed cells with no parts, one for each channel of the empty row.
  x.u8(0x80).u8(0x80);
  // Instrument 1.
  x.u32(263).text("lead", 22).u8(0).u16(1).u32(40);
  x.zeros(96);                                            // keymap: sample 0 everywhere
  x.u16(0).u16(64).u16(10).u16(0).zeros(40);              // volume envelope points
  x.u16(0).u16(32).zeros(44);                             // panning envelope points
  x.u8(2).u8(1).u8(0).u8(0).u8(1).u8(0).u8(0).u8(0);      // counts, volume sustain and loop, panning's
  x.u8(3).u8(0);                                          // volume envelope on with sustain; panning off
  x.u8(1).u8(2).u8(3).u8(4).u16(0x100).zeros(22);         // vibrato type, sweep, depth, rate; fade-out
  // Length, loop start and loop length, then volume, finetune, loop type, panning and relative
  // note. Finetune and relative note are signed bytes: 0xF8 is -8 and 0xF4 is -12.
  x.u32(4).u32(1).u32(2).u8(50).u8(0xF8).u8(1).u8(100).u8(0xF4).u8(0).text("wave", 22);
  x.u8(10).u8(10).u8(0xF1).u8(0xF6);  // 10, 20, 5, -5 as differences
  return x.b;
}

TEST(XmReader, ReadsAFileLaidOutByHand) {
  const tracker::XmReadResult r = tracker::parse_xm(handmade_xm());
  ASSERT_TRUE(r.song) << r.error;
  // Refers into `r`, so the result must stay alive as long as the song is looked at.
  const tracker::XmSong& s = *r.song;
  EXPECT_EQ(s.name, "handmade");
  EXPECT_EQ(s.tracker, "by hand");
  EXPECT_EQ(s.channels, 2);
  EXPECT_EQ(s.orders, (std::vector<std::uint8_t>{0}));
  EXPECT_TRUE(s.linear);
  EXPECT_EQ(s.speed, 5);
  EXPECT_EQ(s.bpm, 140);
  ASSERT_EQ(s.patterns.size(), 1u);
  EXPECT_EQ(s.patterns[0].rows, 2);
  EXPECT_EQ(s.patterns[0].cell(0, 0, 2), (tracker::XmCell{49, 1, 0x40, 0x0F, 0x06}));
  EXPECT_EQ(s.patterns[0].cell(0, 1, 2), (tracker::XmCell{0, 0, 0, 28, 3}));
  EXPECT_TRUE(s.patterns[0].cell(1, 1, 2).empty());
  ASSERT_EQ(s.instruments.size(), 1u);
  const tracker::XmInstrument& ins = s.instruments[0];
  EXPECT_EQ(ins.name, "lead");
  EXPECT_EQ(ins.volume_envelope.count, 2);
  EXPECT_EQ(ins.volume_envelope.points[1].tick, 10);
  EXPECT_EQ(ins.volume_envelope.points[1].value, 0);
  // 3 is the switched-on bit, 1, together with the sustain bit, 2.
  EXPECT_EQ(ins.volume_envelope.type, 3);
  EXPECT_EQ(ins.volume_envelope.loop_end, 1);
  EXPECT_EQ(ins.panning_envelope.count, 1);
  EXPECT_EQ(ins.vibrato_type, 1);
  EXPECT_EQ(ins.vibrato_rate, 4);
  EXPECT_EQ(ins.fadeout, 0x100);
  ASSERT_EQ(ins.samples.size(), 1u);
  const tracker::XmSample& smp = ins.samples[0];
  EXPECT_EQ(smp.points, (std::vector<std::int16_t>{10, 20, 5, -5}));
  EXPECT_EQ(smp.loop_type, 1);
  EXPECT_EQ(smp.loop_start, 1u);
  EXPECT_EQ(smp.loop_length, 2u);
  EXPECT_EQ(smp.volume, 50);
  EXPECT_EQ(smp.finetune, -8);
  EXPECT_EQ(smp.panning, 100);
  EXPECT_EQ(smp.relative_note, -12);
  EXPECT_EQ(smp.name, "wave");
  // The file has no block of MXM settings, so there must be no extras.
  EXPECT_FALSE(s.extras);
}

// A song with a bit of everything the writer writes.
tracker::XmSong busy_song() {
  tracker::XmSong s = xm_test::song(3, 6);
  s.patterns.resize(2);
  s.patterns[1].rows = 64;  // empty: written without data
  s.orders = {0, 1, 0};
  s.linear = false;
  xm_test::cell(s, 0, 0, 0) = {49, 1, 0x30, 0x0C, 0x20};
  xm_test::cell(s, 0, 2, 2) = {97, 0, 0, 0, 0};
  xm_test::cell(s, 0, 5, 1) = {0, 0, 0xA3, 0x0E, 0xD2};
  // With all five parts present the cell could be written unpacked, but a first byte of 0xFF would
  // then read as a packing mask.
  xm_test::cell(s, 0, 3, 1) = {0xFF, 2, 0x10, 0x01, 0x05};  // a damaged note: all five parts, top bit set
  tracker::XmInstrument wide = xm_test::single(xm_test::square(30, true));
  // The lowest 16-bit value: the step from it to a point of 0 or more is too big for 16 bits, so
  // the stored differences have to wrap and still add up to the same points.
  wide.samples[0].points[3] = -32768;
  wide.samples.push_back(xm_test::square(7));
  // One key plays the second sample, so that a keymap read back as all zeros would show.
  wide.keymap[40] = 1;
  wide.volume_envelope.count = 2;
  wide.volume_envelope.points[1] = {5, 20};
  wide.volume_envelope.type = tracker::kXmEnvelopeOn;
  s.instruments.push_back(wide);
  s.instruments.emplace_back();  // no samples
  return s;
}

TEST(XmReader, ReadsBackWhatTheWriterWrites) {
  tracker::XmSong s = busy_song();
  tracker::XmMxmExtras extras;
  extras.initial_panning[3] = 99;
  extras.pitch_limits = {{-200, 300}};
  extras.transposes = {1, -3, 5};
  // busy_song() has no extras, so the settings are added here to go through the file as well.
  s.extras = extras;
  const tracker::XmReadResult r = tracker::parse_xm(tracker::write_xm(s));
  ASSERT_TRUE(r.song) << r.error;
  const tracker::XmSong& back = *r.song;
  EXPECT_EQ(back.orders, s.orders);
  EXPECT_FALSE(back.linear);
  ASSERT_EQ(back.patterns.size(), 2u);
  EXPECT_EQ(back.patterns[0].cells, s.patterns[0].cells);
  EXPECT_EQ(back.patterns[1].rows, 64);
  // The pattern stored without data comes back with its row count but without cells.
  EXPECT_TRUE(back.patterns[1].cells.empty());
  ASSERT_EQ(back.instruments.size(), 3u);
  EXPECT_EQ(back.instruments[1].samples[0].points, s.instruments[1].samples[0].points);
  EXPECT_TRUE(back.instruments[1].samples[0].sixteen_bit);
  EXPECT_EQ(back.instruments[1].samples[1].points, s.instruments[1].samples[1].points);
  EXPECT_EQ(back.instruments[1].keymap[40], 1);
  EXPECT_EQ(back.instruments[1].volume_envelope.points[1].value, 20);
  EXPECT_TRUE(back.instruments[2].samples.empty());
  ASSERT_TRUE(back.extras);
  EXPECT_EQ(back.extras->initial_panning[3], 99);
  EXPECT_EQ(back.extras->pitch_limits, extras.pitch_limits);
  EXPECT_EQ(back.extras->transposes, extras.transposes);
}

// Tries all lengths from an empty file to one byte short, so the cuts fall inside all the
// structures busy_song() produces. A refusal must also come with a message.
TEST(XmReader, EveryTruncationIsRefused) {
  const std::vector<std::uint8_t> whole = tracker::write_xm(busy_song());
  for (std::size_t n = 0; n < whole.size(); ++n) {
    const tracker::XmReadResult r = tracker::parse_xm(std::span(whole.data(), n));
    EXPECT_FALSE(r.song) << "cut to " << n << " bytes";
    EXPECT_FALSE(r.error.empty());
  }
}

// Overwrites two bytes in place, low byte first. Nothing checks the range, so both must lie inside
// the file.
void put16(std::vector<std::uint8_t>& f, std::size_t at, unsigned v) {
  f[at] = static_cast<std::uint8_t>(v);
  f[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(std::vector<std::uint8_t>& f, std::size_t at, std::uint32_t v) {
  put16(f, at, v & 0xFFFF);
  put16(f, at + 2, v >> 16);
}

TEST(XmReader, CountsAndSizesPastTheEndAreRefused) {
  // Offsets in the handmade file: header fields from 60, the pattern at 336,
  // the instrument at 355, its sample header at 618.
  struct Case {
    const char* what;
    // A plain function pointer is enough, as the lambdas in the table capture nothing.
    void (*damage)(std::vector<std::uint8_t>&);
    const char* error;
  };
  // Some values are chosen so that a careless end check would wrap: 0xFFFFFFF0 plus the header's
  // offset of 60 is 44 in 32 bits, which looks like a place inside the file. Others make the
  // reader take one part for another: with 3 patterns claimed, the instrument at 355 is read as
  // pattern 1.
  const Case cases[] = {
      {"magic", [](auto& f) { f[0] = 'e'; }, "is not an XM file"},
      {"version", [](auto& f) { put16(f, 58, 0x0103); }, "is an XM of version 1.03; only version 1.04 is read"},
      {"header size", [](auto& f) { put32(f, 60, 0xFFFFFFF0u); }, "ends inside the XM header"},
      {"song length 0", [](auto& f) { put16(f, 64, 0); }, "has a song length of 0 (1 to 256)"},
      {"song length 300", [](auto& f) { put16(f, 64, 300); }, "has a song length of 300 (1 to 256)"},
      {"no channels", [](auto& f) { put16(f, 68, 0); }, "has 0 channels"},
      {"many channels", [](auto& f) { put16(f, 68, 60000); }, "has 60000 channels"},
      {"many patterns", [](auto& f) { put16(f, 70, 65535); }, "claims 65535 patterns (at most 256)"},
      {"more patterns", [](auto& f) { put16(f, 70, 3); }, "pattern 1 "},
      {"many instruments", [](auto& f) { put16(f, 72, 65535); }, "claims 65535 instruments"},
      {"more instruments", [](auto& f) { put16(f, 72, 2); }, "instrument 2 is missing"},
      {"speed 0", [](auto& f) { put16(f, 76, 0); }, "has an initial speed of 0"},
      {"pattern header", [](auto& f) { put32(f, 336, 0x7FFFFFFF); }, "pattern 0 runs past the end of the file"},
      {"no rows", [](auto& f) { put16(f, 341, 0); }, "pattern 0 has 0 rows"},
      {"many rows", [](auto& f) { put16(f, 341, 256); }, "pattern 0 has 10 bytes of data, too few for its 256 rows"},
      {"packed size", [](auto& f) { put16(f, 343, 0xFFFF); }, "pattern 0 runs past the end of the file"},
      {"packed data short", [](auto& f) { put16(f, 343, 4); }, "pattern 0's data end in row 0, channel 0"},
      {"instrument header", [](auto& f) { put32(f, 355, 0xFFFFFF00u); }, "instrument 1's header runs past the end"},
      {"many samples", [](auto& f) { put16(f, 355 + 27, 65535); }, "instrument 1's 65535 sample headers run past the end"},
      {"sample header size", [](auto& f) { put32(f, 355 + 29, 0xFFFFFFFFu); }, "sample headers run past the end"},
      {"sample length", [](auto& f) { put32(f, 618, 0xFFFFFFFFu); }, "instrument 1 sample 0 has 4294967295 bytes of data"},
      {"ADPCM", [](auto& f) { f[618 + 17] = 0xAD; }, "ADPCM"},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case, checked to be readable first, so that a refusal comes from this
    // one damage.
    std::vector<std::uint8_t> f = handmade_xm();
    ASSERT_TRUE(tracker::parse_xm(f).song);
    c.damage(f);
    const tracker::XmReadResult r = tracker::parse_xm(f);
    EXPECT_FALSE(r.song) << c.what;
    EXPECT_NE(r.error.find(c.error), std::string::npos) << c.what << ": " << r.error;
  }
}

// Bytes changed at random in a good file: the reader and the whole import
// either refuse the file with a message or convert it, and never crash.
TEST(XmReader, RandomDamageNeverCrashesTheImport) {
  std::vector<std::uint8_t> good = tracker::write_xm(busy_song());
  // A fixed seed gives the same damage on each run, so a failing round can be repeated.
  std::mt19937 random(14);
  for (int round = 0; round < 3000; ++round) {
    std::vector<std::uint8_t> f = good;
    const int changes = 1 + static_cast<int>(random() % 8);
    for (int k = 0; k < changes; ++k) f[random() % f.size()] = static_cast<std::uint8_t>(random());
    // One round in four also cuts the file, to anything from no bytes to one less than its length.
    if (round % 4 == 0) f.resize(random() % f.size());
    // Both options are on, so that a damaged file gets as far through the conversion as it can and
    // is not stopped by the first loss.
    const tracker::ImportResult r = tracker::import_xm(f, {.lossy = true, .fit = true});
    // Either the import succeeds and there is an MXM, or it fails and there is none; a success
    // without data or a failure with data breaks this.
    EXPECT_NE(r.ok(), r.mxm.empty());
  }
}

}  // namespace
