// The XM reader and writer: a file laid out byte by byte, the writer's files
// read back, and damaged files refused with a message.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/support/xm_layouts.h"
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

// A file cut anywhere after its header is read as far as it goes, as
// players read it: the samples it has are the whole file's as far as they
// go and silent after that, and the notes say what is missing. Cut inside
// the header (or inside export's block of settings) it is refused.
TEST(XmReader, AFileCutShortIsReadAsFarAsItGoesAndSaysWhatIsMissing) {
  tracker::XmSong s = busy_song();
  s.extras.reset();
  for (const std::uint16_t version : {0x0104, 0x0103, 0x0102}) {
  const std::vector<std::uint8_t> whole =
      version == 0x0104 ? tracker::write_xm(s) : xm_layouts::older_layout(tracker::write_xm(s), version);
  const std::size_t header_end = 60 + 20 + 256;
  for (std::size_t n = 0; n < whole.size(); ++n) {
    SCOPED_TRACE("version " + tracker::xm_version_text(version) + " cut to " + std::to_string(n) + " bytes");
    const tracker::XmReadResult r = tracker::parse_xm(std::span(whole.data(), n));
    if (n < header_end) {
      EXPECT_FALSE(r.song);
      EXPECT_FALSE(r.error.empty());
      continue;
    }
    ASSERT_TRUE(r.song) << r.error;
    // (The file ends with an instrument without samples, whose header's
    // last 22 bytes hold nothing: without them nothing is missing.)
    if (n + 22 < whole.size()) {
      EXPECT_FALSE(r.notes.empty());
    }
    ASSERT_EQ(r.song->instruments.size(), s.instruments.size());
    // What was read is a song the writer writes and the reader reads back
    // the same (an instrument whose sample headers are missing has none).
    const std::vector<std::uint8_t> written = tracker::write_xm(*r.song);
    const tracker::XmReadResult again = tracker::parse_xm(written);
    ASSERT_TRUE(again.song);
    EXPECT_EQ(tracker::write_xm(*again.song), written);
    for (std::size_t i = 0; i < s.instruments.size(); ++i)
      for (std::size_t k = 0; k < r.song->instruments[i].samples.size(); ++k) {
        const std::vector<std::int16_t>& got = r.song->instruments[i].samples[k].points;
        const std::vector<std::int16_t>& all = s.instruments[i].samples[k].points;
        ASSERT_EQ(got.size(), all.size());
        std::size_t same = 0;
        while (same < got.size() && got[same] == all[same]) ++same;
        EXPECT_TRUE(std::all_of(got.begin() + static_cast<std::ptrdiff_t>(same), got.end(), [](std::int16_t p) { return p == 0; }))
            << "instrument " << i << " sample " << k;
      }
  }
  }
}

// The layouts of versions 1.02 and 1.03 (instruments before the patterns,
// the sample data after them; in 1.02 a pattern's row count in one byte)
// read as the same song as its 1.04 file, with the version kept; a
// pattern header longer than its fields is skipped by the size it gives.
TEST(XmReader, ReadsTheOlderLayoutsAsTheSameSong) {
  tracker::XmSong s = busy_song();
  s.patterns[0].rows = 256;  // the most one byte holds
  s.patterns[0].cells.resize(256 * s.channels);
  tracker::XmMxmExtras extras;
  extras.transposes = {1, -3, 5};
  s.extras = extras;
  const std::vector<std::uint8_t> original = tracker::write_xm(s);
  for (const std::uint16_t version : {0x0102, 0x0103}) {
    SCOPED_TRACE(tracker::xm_version_text(version));
    const tracker::XmReadResult r = tracker::parse_xm(xm_layouts::older_layout(original, version));
    ASSERT_TRUE(r.song) << r.error;
    EXPECT_TRUE(r.notes.empty());
    EXPECT_EQ(r.song->version, version);
    EXPECT_EQ(tracker::write_xm(*r.song), original);
    ASSERT_TRUE(r.song->extras);
    EXPECT_EQ(r.song->extras->transposes, extras.transposes);
  }
  // Pattern headers of 12 bytes, the last three unused.
  std::vector<std::uint8_t> longer = xm_layouts::older_layout(original, 0x0103);
  auto u16 = [&](std::size_t at) { return static_cast<std::size_t>(longer[at] | (longer[at + 1] << 8)); };
  std::size_t first_pattern = 60 + 20 + 256;
  for (std::size_t i = 0; i < s.instruments.size(); ++i) {
    const std::size_t samples = u16(first_pattern + 27);
    first_pattern += u16(first_pattern) + (samples ? samples * u16(first_pattern + 29) : 0);
  }
  for (std::size_t p = 0, at = first_pattern; p < 2; ++p) {
    ASSERT_EQ(longer[at], 9) << "pattern " << p << " at " << at;
    longer[at] = 12;
    const std::size_t packed = u16(at + 7);
    longer.insert(longer.begin() + static_cast<std::ptrdiff_t>(at + 9), {0xEE, 0xEE, 0xEE});
    at += 12 + packed;
  }
  const tracker::XmReadResult r = tracker::parse_xm(longer);
  ASSERT_TRUE(r.song) << r.error;
  EXPECT_EQ(tracker::write_xm(*r.song), original);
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

// Damage in the header is refused with a line saying what is wrong; counts
// and sizes that run past the end are read as a file cut short there is,
// with a note.
TEST(XmReader, DamageIsRefusedAndCountsPastTheEndAreReadAsACutFile) {
  // Offsets in the handmade file: header fields from 60, the pattern at 336,
  // the instrument at 355, its sample header at 618.
  struct Case {
    const char* what;
    void (*damage)(std::vector<std::uint8_t>&);
    bool read;         // read with a note, else refused
    const char* text;  // in the error or in a note
  };
  const Case cases[] = {
      {"magic", [](auto& f) { f[0] = 'e'; }, false, "is not an XM file"},
      {"version", [](auto& f) { put16(f, 58, 0x0101); }, false, "is an XM of version 1.01; versions 1.02 and later are read"},
      {"header size", [](auto& f) { put32(f, 60, 0xFFFFFFF0u); }, false, "ends inside the XM header"},
      {"song length 0", [](auto& f) { put16(f, 64, 0); }, false, "has a song length of 0 (1 to 256)"},
      {"song length 300", [](auto& f) { put16(f, 64, 300); }, false, "has a song length of 300 (1 to 256)"},
      {"no channels", [](auto& f) { put16(f, 68, 0); }, false, "has 0 channels"},
      {"many channels", [](auto& f) { put16(f, 68, 60000); }, false, "has 60000 channels"},
      {"many patterns", [](auto& f) { put16(f, 70, 65535); }, false, "claims 65535 patterns (at most 256)"},
      {"many instruments", [](auto& f) { put16(f, 72, 65535); }, false, "claims 65535 instruments"},
      {"speed 0", [](auto& f) { put16(f, 76, 0); }, false, "has an initial speed of 0"},
      {"packing type", [](auto& f) { f[340] = 1; }, false, "pattern 0 has an unknown packing type 1"},
      {"no rows", [](auto& f) { put16(f, 341, 0); }, false, "pattern 0 has 0 rows"},
      {"more instruments", [](auto& f) { put16(f, 72, 2); }, true, "instrument 2 of 2 is missing: the file ends at byte"},
      {"pattern header", [](auto& f) { put32(f, 336, 0x7FFFFFFF); }, true, "instrument 1 of 1 is missing"},
      {"many rows", [](auto& f) { put16(f, 341, 256); }, true, "pattern 0's data end in row 2, channel 0; the rest of it is empty"},
      {"packed size", [](auto& f) { put16(f, 343, 0xFFFF); }, true, "is missing: the file ends"},
      {"packed data short", [](auto& f) { put16(f, 343, 4); }, true, "pattern 0's data end in row 0, channel 0"},
      {"many samples", [](auto& f) { put16(f, 355 + 27, 65535); }, true, "instrument 1 has 1 of its 65535 sample headers"},
      {"sample header size", [](auto& f) { put32(f, 355 + 29, 0xFFFFFFFFu); }, true, "instrument 1 has 0 of its 1 sample headers"},
      {"sample length", [](auto& f) { put32(f, 618, 0xFFFFFFFFu); }, true,
       "instrument 1 sample 0 has 4 of its 4294967295 bytes of data before the file ends; the rest plays as silence"},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> f = handmade_xm();
    ASSERT_TRUE(tracker::parse_xm(f).song);
    c.damage(f);
    const tracker::XmReadResult r = tracker::parse_xm(f);
    EXPECT_EQ(bool(r.song), c.read) << c.what << ": " << r.error;
    std::string said = r.error;
    for (const std::string& note : r.notes) said += "\n" + note;
    EXPECT_NE(said.find(c.text), std::string::npos) << c.what << ": " << said;
  }
}

TEST(XmReader, ReadsSamplesStoredAdpcmPacked) {
  // 16 steps, then a 4-bit step number a point, the low nibble first.
  std::vector<std::uint8_t> f = handmade_xm();
  const std::int8_t steps[16] = {0, 1, 2, 4, 8, 16, 32, 64, -1, -2, -4, -8, -16, -32, -64, -128};
  const std::size_t data = 618 + 40;
  const std::uint32_t length = 5;
  put32(f, 618, length);
  f[618 + 17] = 0xAD;
  f.resize(data);
  for (std::int8_t step : steps) f.push_back(static_cast<std::uint8_t>(step));
  f.push_back(0x5F), f.push_back(0x31), f.push_back(0x07);  // steps 15, 5, 1, 3, 7
  const tracker::XmReadResult r = tracker::parse_xm(f);
  ASSERT_TRUE(r.song) << r.error;
  EXPECT_TRUE(r.notes.empty());
  EXPECT_EQ(r.song->instruments[0].samples[0].points, (std::vector<std::int16_t>{-128, -112, -111, -107, -43}));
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
