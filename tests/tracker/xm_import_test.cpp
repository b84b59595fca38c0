// import: XM songs written by the tests, converted, and played.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "player/mxm_format.h"
#include "tests/tracker/xm_fixture.h"
#include "tools/tracker/card_fit.h"
#include "tools/tracker/mxm_to_module.h"

namespace {

using namespace xm_test;
namespace effect = tools::effect;

// An MXM that cannot be read is recorded as a failure, but the test goes on with a
// default-constructed module, because EXPECT does not stop it. The checks that follow then look at
// that module.
tools::Module module_of(const std::vector<std::uint8_t>& mxm) {
  tracker::MxmReadResult r = tracker::mxm_to_module(mxm);
  EXPECT_TRUE(r.module) << r.error;
  return r.module.value_or(tools::Module{});
}

// Searches the row's stored cells one by one, as a row holds cells only for some channels. The
// pointer leads into `m`, so the caller keeps the module in a variable; null means the channel has
// no cell. A pattern or row out of range throws from at().
const tools::Cell* find_cell(const tools::Module& m, unsigned pattern, unsigned row, unsigned channel) {
  for (const tools::Cell& c : m.patterns.at(pattern).rows.at(row))
    if (c.channel == channel) return &c;
  return nullptr;
}

// Looks for a part of a line, so a test can name just the words it cares about. An empty list
// mentions nothing.
bool mentions(const std::vector<std::string>& lines, const std::string& text) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

TEST(XmImport, CarriesTheSongSettings) {
  tracker::XmSong s = song(5, 16);
  s.orders = {0, 1, 0};
  s.restart = 1;
  s.speed = 4;
  s.bpm = 150;
  s.linear = false;
  s.patterns.resize(2);
  // Only the row count is set: the cells stay as resize() made them, and the import must still
  // give 32 rows.
  s.patterns[1].rows = 32;
  const tools::Module m = module_of(imported(s));
  EXPECT_EQ(m.channels, 5u);
  EXPECT_EQ(m.orders, (std::vector<std::uint8_t>{0, 1, 0}));
  EXPECT_EQ(m.restart, 1u);
  EXPECT_EQ(m.speed, 4);
  EXPECT_EQ(m.tempo, 150);
  EXPECT_FALSE(m.linear);
  EXPECT_TRUE(m.delta_coded);
  EXPECT_EQ(m.patterns.at(1).row_count(), 32u);
  EXPECT_EQ(m.panning[4], 128);  // an XM's channels start centred
}

TEST(XmImport, ARestartPositionPastTheSongStartsItOver) {
  const struct {
    std::uint16_t restart;
    unsigned expected;
  } cases[] = {{2, 2}, {3, 0}, {255, 0}};
  for (const auto& c : cases) {
    tracker::XmSong s = song(2, 8);
    s.orders = {0, 0, 0};
    s.restart = c.restart;
    EXPECT_EQ(module_of(imported(s)).restart, c.expected) << "restart " << c.restart;
  }
}

TEST(XmImport, AnOrderNamingAMissingPatternPlaysAnEmptyOne) {
  tracker::XmSong s = song(2, 8);
  s.orders = {0, 7};
  const tools::Module m = module_of(imported(s));
  ASSERT_EQ(m.orders.size(), 2u);
  // The test follows the imported order to its pattern and does not assume where the empty one was
  // put. It has 64 rows, although the song's own pattern has 8.
  EXPECT_EQ(m.patterns.at(m.orders[1]).row_count(), 64u);
  EXPECT_TRUE(m.patterns.at(m.orders[1]).rows[0].empty());
}

// One cell of the XM and the MXM cell it becomes.
struct CellCase {
  tracker::XmCell xm;
  // An empty optional means that the MXM cell must hold no volume or no effect. `param` is
  // compared only when `effect` is set.
  std::optional<std::uint8_t> volume, effect;
  std::uint8_t param = 0;
};

TEST(XmImport, CarriesNotesVolumesAndEffects) {
  const CellCase cases[] = {
      {{.note = 49, .instrument = 1}, {}, {}, 0},
      // A key-off of an instrument without a volume envelope gets a cut on
      // its tick beside it (it silences the note at once in an XM).
      {{.note = 97}, {}, effect::note_cut, 0},
      {{.volume = 0x40}, 0x40, {}, 0},
      {{.volume = 0x50}, 0x50, {}, 0},
      {{.note = 1, .volume = 0x05}, {}, {}, 0},  // no volume-column meaning in either format
      {{.volume = 0x6F}, 0x6F, {}, 0},
      {{.volume = 0xC8}, {}, effect::set_panning, 128},  // XM C8 is 16 x 8, the effect cell being free
      {{.volume = 0xF3}, 0xF3, {}, 0},
      {{.effect = 0, .param = 0x37}, {}, effect::arpeggio, 0x73},  // at speed 3 an XM plays base, +7, +3
      {{.effect = 1, .param = 0x20}, {}, effect::porta_up, 0x20},
      {{.effect = 3, .param = 0x08}, {}, effect::tone_porta, 0x08},
      {{.effect = 9, .param = 0x10}, {}, effect::sample_offset, 0x10},
      {{.effect = 11, .param = 2}, {}, effect::B, 2},
      {{.effect = 13, .param = 0x16}, {}, effect::D, 0x16},
      {{.effect = 15, .param = 0x1F}, {}, effect::F, 0x1F},
      {{.effect = 16, .param = 0x30}, {}, effect::G, 0x30},
      {{.effect = 17, .param = 0x02}, {}, effect::H, 0x02},
      // (Rows from here on are never played: B02 above starts the song over.)
      {{.effect = 20, .param = 2}, {}, effect::K, 2},
      {{.effect = 25, .param = 0x30}, {}, effect::P, 0x03},  // XM P3x slides right: MXM P03
      {{.effect = 25, .param = 0x04}, {}, effect::P, 0x40},
      {{.effect = 25, .param = 0x34}, {}, effect::P, 0x03},  // x first: right by 3 in both
      {{.effect = 27, .param = 0x43}, {}, effect::R, 0x43},
      {{.effect = 28, .param = 0x70}, {}, effect::S, 0x70},
      {{.effect = 33, .param = 0x12}, {}, effect::X, 0x12},
      {{.effect = 14, .param = 0x12}, {}, effect::fine_porta_up, 2},
      {{.effect = 14, .param = 0x30}, {}, effect::E(3), 0},  // glissando off: the default
      {{.effect = 14, .param = 0x60}, {}, effect::pattern_loop, 0},
      {{.effect = 14, .param = 0x93}, {}, effect::retrigger, 3},
      {{.effect = 14, .param = 0xC2}, {}, effect::note_cut, 2},
      {{.effect = 14, .param = 0xD1}, {}, effect::note_delay, 1},
      {{.effect = 14, .param = 0xE2}, {}, effect::pattern_delay, 2},
      {{.effect = 14, .param = 0xF5}, {}, effect::sync_nibble, 5},
  };
  tracker::XmSong s = song(1, sizeof cases / sizeof cases[0]);
  for (unsigned r = 0; r < sizeof cases / sizeof cases[0]; ++r) cell(s, 0, r, 0) = cases[r].xm;
  const tools::Module m = module_of(imported(s));
  for (unsigned r = 0; r < sizeof cases / sizeof cases[0]; ++r) {
    SCOPED_TRACE("row " + std::to_string(r));
    const tools::Cell* c = find_cell(m, 0, r, 0);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->note, cases[r].xm.note);
    EXPECT_EQ(c->instrument, cases[r].xm.instrument);
    EXPECT_EQ(c->volume, cases[r].volume);
    EXPECT_EQ(c->effect, cases[r].effect);
    if (cases[r].effect) {
      EXPECT_EQ(c->param, cases[r].param);
    }
  }
}

// Cells with no MXM meaning: refused without --lossy, left out with it.
TEST(XmImport, CellsWithoutAnMxmMeaningAreLossesThatLossyLeavesOut) {
  struct Case {
    tracker::XmCell xm;
    const char* line;
  };
  const Case cases[] = {
      {{.effect = 29, .param = 0x11}, "1 effect cell has no MXM meaning (pattern 0, row 0, channel 1: effect T11)"},
      {{.effect = 21, .param = 0x04}, "effect L04"},
      {{.effect = 14, .param = 0x31}, "effect E31"},
      {{.effect = 36, .param = 0x01}, "effect 3601"},
      {{.volume = 0x55}, "1 volume-column value has no MXM meaning (pattern 0, row 0, channel 1: volume byte 0x55)"},
      {{.note = 98, .instrument = 1}, "1 note has no MXM meaning (pattern 0, row 0, channel 1: note value 98)"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.line);
    tracker::XmSong s = song(2, 4);
    cell(s, 0, 0, 1) = k.xm;
    cell(s, 0, 0, 1).note = k.xm.note ? k.xm.note : 49;
    cell(s, 0, 0, 1).instrument = 1;
    const tracker::ImportResult refused = import(s);
    EXPECT_FALSE(refused.ok());
    EXPECT_TRUE(refused.mxm.empty());
    ASSERT_EQ(refused.losses.size(), 1u);
    EXPECT_NE(refused.losses[0].find(k.line), std::string::npos) << refused.losses[0];

    const tracker::ImportResult lossy = import(s, {.lossy = true});
    ASSERT_TRUE(lossy.ok()) << lossy.error;
    ASSERT_EQ(lossy.losses.size(), 1u);
    EXPECT_NE(lossy.losses[0].find(": left out"), std::string::npos) << lossy.losses[0];
    const tools::Module m = module_of(lossy.mxm);
    const tools::Cell* c = find_cell(m, 0, 0, 1);
    ASSERT_NE(c, nullptr);
    EXPECT_FALSE(c->effect);
    EXPECT_FALSE(c->volume);
    EXPECT_LE(c->note, 97);
  }
}

// An instrument whose volume envelope is switched off sounds at full volume
// while the key is held and stops at a key-off, as in a tracker; its
// panning is the sample's.
TEST(XmImport, AnEnvelopeSwitchedOffPlaysAsSwitchedOff) {
  tracker::XmSong s = song(1, 8);
  s.instruments[0].samples[0].panning = 40;
  cell(s, 0, 0, 0) = {.note = 49, .instrument = 1};
  cell(s, 0, 2, 0) = {.note = 97};
  const std::vector<Tick> t = play(imported(s), 12);
  for (unsigned k = 0; k < 12; ++k) {
    SCOPED_TRACE("tick " + std::to_string(k));
    EXPECT_EQ(t[k].ch[0].volume, k < 6 ? 128 : 0);  // the key-off silences on its tick, 6 (row 2 at speed 3)
    EXPECT_EQ(t[k].ch[0].panning, 40);
  }
}

TEST(XmImport, EnvelopeLoopsAndSustainPlayAsTheXmDrawsThem) {
  // Volume: down from 64 to 0 over 4 ticks and back up to 64 over 4, the
  // rise looping (points 1 to 2, the last point): at the loop end's tick the
  // loop start's value, so that 64 is never heard again. Panning: 32, then left to
  // 0, held at the sustain point until the key-off at row 4, then right.
  tracker::XmSong s = song(1, 8);
  tracker::XmEnvelope& v = s.instruments[0].volume_envelope;
  v.count = 3;
  v.points[0] = {0, 64};
  v.points[1] = {4, 0};
  v.points[2] = {8, 64};
  v.loop_start = 1;
  v.loop_end = 2;
  v.type = tracker::kXmEnvelopeOn | tracker::kXmEnvelopeLoop;
  tracker::XmEnvelope& p = s.instruments[0].panning_envelope;
  p.count = 3;
  p.points[0] = {0, 32};
  p.points[1] = {2, 0};
  p.points[2] = {4, 64};
  p.sustain = 1;
  p.type = tracker::kXmEnvelopeOn | tracker::kXmEnvelopeSustain;
  s.instruments[0].samples[0].panning = 128;
  cell(s, 0, 0, 0) = {.note = 49, .instrument = 1};
  cell(s, 0, 4, 0) = {.note = 97};
  const std::vector<Tick> t = play(imported(s), 16);
  const int volume[16] = {64, 48, 32, 16, 0, 16, 32, 48, 0, 16, 32, 48, 0, 16, 32, 48};
  // 128 + (e - 32) x 127 / 32, rounded down: e = 32 -> 128, 16 -> 64, 0 -> 1, 32 -> 128, 64 -> 255.
  const int panning[16] = {128, 64, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 128, 255, 255};
  for (unsigned k = 0; k < 16; ++k) {
    SCOPED_TRACE("tick " + std::to_string(k));
    EXPECT_EQ(t[k].ch[0].volume, 2 * volume[k]);
    EXPECT_EQ(t[k].ch[0].panning, panning[k]);
  }
}

TEST(XmImport, EnvelopesBeyondTwelvePointsAreLosses) {
  tracker::XmSong s = song(1, 4);
  tracker::XmEnvelope& v = s.instruments[0].volume_envelope;
  v.type = tracker::kXmEnvelopeOn;
  // Only twelve points are filled in, at ticks 0 to 22; the count set below claims two more.
  for (unsigned k = 0; k < 12; ++k) v.points[k] = {static_cast<std::uint16_t>(2 * k), 64};
  v.count = 14;  // as a damaged file may say
  tracker::ImportResult r = import(s);
  EXPECT_FALSE(r.ok());
  EXPECT_TRUE(mentions(r.losses, "1 envelope is longer than 12 points (instrument 1 volume envelope: 14 points)"));
  // With losses allowed the envelope is cut to its first twelve points instead of being refused.
  EXPECT_EQ(module_of(imported(s, {.lossy = true})).instruments[0].volume_envelope.points.size(), 12u);

  // A loop ending on the twelfth point would need a thirteenth.
  v.count = 12;
  // Adds the loop to the flag already set, as the envelope must stay switched on. With the count
  // back at 12, the loop is what makes it too long: loop_end 11 is the twelfth point, counted from
  // 0.
  v.type |= tracker::kXmEnvelopeLoop;
  v.loop_start = 3;
  v.loop_end = 11;
  r = import(s);
  EXPECT_TRUE(mentions(r.losses, "needs a 13th point"));
}

TEST(XmImport, CarriesSamplesWithTheirLoopsAndPitch) {
  tracker::XmSong s = song(2, 4);
  tracker::XmSample wide = square(64, true);
  wide.loop_type = 2;
  // XM gives a loop as start and length, the module as start and end: 10 and 20 become 10 and 30.
  wide.loop_start = 10;
  wide.loop_length = 20;
  wide.relative_note = 12;
  wide.finetune = -16;
  wide.volume = 40;
  wide.panning = 200;
  tracker::XmSample once = square(50);
  once.loop_type = 0;
  tracker::XmSample empty;
  tracker::XmInstrument& ins = s.instruments[0];
  ins.samples = {wide, empty, once};
  // All keys play sample 0 except two. Notes count from 1 and keys from 0, so note 49 uses key 48
  // and plays `wide`, and note 62 uses key 61 and plays `once`.
  ins.keymap.fill(0);
  ins.keymap[60] = 1;  // the empty sample
  ins.keymap[61] = 2;
  cell(s, 0, 0, 0) = {.note = 49, .instrument = 1};
  cell(s, 0, 0, 1) = {.note = 62, .instrument = 1};

  const std::vector<std::uint8_t> mxm = imported(s);
  const tools::Module m = module_of(mxm);
  const tools::Instrument& got = m.instruments.at(0);
  ASSERT_EQ(got.samples.size(), 2u);  // the empty sample is left out
  const tools::Sample& a = got.samples[0];
  EXPECT_TRUE(a.sixteen_bit);
  EXPECT_EQ(a.loop, tools::Loop::bidirectional);
  EXPECT_EQ(a.loop_start, 10u);
  EXPECT_EQ(a.loop_end, 30u);
  // Compares as many points as the module holds, so this line checks their values and not that all
  // 64 were kept.
  EXPECT_TRUE(std::equal(a.points.begin(), a.points.end(), wide.points.begin()));
  // The transpose has 256 steps to a semitone and the XM finetune 128, so -16 counts double: 3072
  // - 32 = 3040.
  EXPECT_EQ(a.transpose, 12 * 256 - 32);
  EXPECT_EQ(a.default_volume, 40);
  EXPECT_EQ(a.default_panning, 200);
  const tools::Sample& b = got.samples[1];
  EXPECT_FALSE(b.sixteen_bit);
  EXPECT_EQ(b.loop, tools::Loop::none);
  EXPECT_EQ(b.points, once.points);
  EXPECT_EQ(got.keymap[60], 255);  // plays no sample
  // Sample 2 of the XM became sample 1 when the empty one was left out, so the keymap has to be
  // renumbered with the samples.
  EXPECT_EQ(got.keymap[61], 1);

  const std::vector<Tick> t = play(mxm, 1);
  EXPECT_EQ(t[0].ch[0].pitch, -(12 * 256 - 32));  // note 49 is pitch 0, raised by the transpose
  EXPECT_EQ(t[0].ch[0].volume, 80);
  EXPECT_EQ(t[0].ch[0].panning, 200);
  // Pitch falls as notes rise. Note 62 is 13 semitones above note 49, and `once` has no transpose
  // of its own.
  EXPECT_EQ(t[0].ch[1].pitch, -13 * 256);
}

TEST(XmImport, NotesOfInstrumentsTheFileLacksPlayNothing) {
  tracker::XmSong s = song(1, 4);
  cell(s, 0, 0, 0) = {.note = 49, .instrument = 1};
  cell(s, 0, 1, 0) = {.note = 49, .instrument = 3};
  const tools::Module m = module_of(imported(s));
  // The list is filled up to the highest instrument that a cell names, so the 3 in the pattern
  // still refers to an entry, one without samples.
  ASSERT_EQ(m.instruments.size(), 3u);
  EXPECT_TRUE(m.instruments[2].samples.empty());
}

TEST(XmImport, LaysTheSampleDataOutForTheCard) {
  // An 8-bit sample, then 16-bit ones, the second of which would cross the
  // first 256 KiB boundary.
  tracker::XmSong s = song(1, 4);
  // An odd length, so that the 8-bit part needs a byte of padding to reach the even size checked
  // below. With 80000 bytes for each 16-bit sample, the second would end near 310000, past the
  // boundary at 262144.
  s.instruments[0] = single(square(150001));
  s.instruments.push_back(single(square(40000, true)));
  s.instruments.push_back(single(square(40000, true)));
  const std::vector<std::uint8_t> mxm = imported(s);
  using namespace player;
  const std::uint32_t bytes8 = read_u32(mxm.data() + header_offset::sample8_bytes);
  const std::uint32_t words16 = read_u32(mxm.data() + header_offset::sample16_words);
  EXPECT_EQ(bytes8 % 2, 0u);
  // The header counts the 16-bit part in words, hence the doubling; the two parts together fill
  // whole blocks of 16 bytes.
  EXPECT_EQ((bytes8 + 2 * words16) % 16, 0u);
  EXPECT_TRUE(mxm[header_offset::flags] & kFlagDeltaCoded);
  // The table holds one 32-bit offset from the start of the file for each instrument, so entry i
  // lies 4 * i bytes in. The views point into `mxm`, which must outlive them.
  const MxmInstrument first{mxm.data() + read_u32(mxm.data() + header_offset::instrument_table)};
  EXPECT_EQ(first.sample(0).start_address(), 0u);
  EXPECT_EQ(first.sample(0).voice_mode() & 0x04, 0);
  for (unsigned i = 1; i < 3; ++i) {
    const MxmInstrument ins{mxm.data() + read_u32(mxm.data() + header_offset::instrument_table + 4 * i)};
    const MxmSample h = ins.sample(0);
    // Bit 0x04 of the voice mode marks 16-bit data; it is clear for the 8-bit sample above.
    EXPECT_TRUE(h.voice_mode() & 0x04);
    // A 16-bit voice counts words within its bank, and 131072 words, or 17 bits, make 256 KiB.
    // Start and end must therefore agree in the bits above those.
    EXPECT_EQ(h.start_address() >> 17, h.end_address() >> 17) << "instrument " << i + 1 << " crosses a bank";
  }
  const MxmInstrument third{mxm.data() + read_u32(mxm.data() + header_offset::instrument_table + 8)};
  EXPECT_EQ(third.sample(0).start_address(), 0x40000u);  // moved to the second bank
}

TEST(XmImport, SongsTooBigForTheMxmAreLossesThatLossyCuts) {
  tracker::XmSong wide = song(40, 4);
  // A note in a channel past the 32nd, so that the channels cut off are not all empty.
  cell(wide, 0, 0, 35) = {.note = 49, .instrument = 1};
  tracker::ImportResult r = import(wide);
  EXPECT_FALSE(r.ok());
  EXPECT_TRUE(mentions(r.losses, "more than 32 channels, the most an MXM holds (40 channels)"));
  r = import(wide, {.lossy = true});
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(module_of(r.mxm).channels, 32u);

  tracker::XmSong many = song(1, 4);
  // resize() keeps the first instrument and fills the rest with copies of a tiny sample, so the
  // number of instruments is over the limit and not the sample data.
  many.instruments.resize(130, single(square(16)));
  cell(many, 0, 0, 0) = {.note = 49, .instrument = 130};
  r = import(many);
  EXPECT_TRUE(mentions(r.losses, "more than 128 instruments, the most an MXM holds (130 instruments)"));
  r = import(many, {.lossy = true});
  ASSERT_TRUE(r.ok());
  const tools::Module m = module_of(r.mxm);
  EXPECT_EQ(m.instruments.size(), 128u);
  EXPECT_EQ(find_cell(m, 0, 0, 0), nullptr);  // the note of instrument 130 went with it
}

// Five 16-bit samples of 240 KB: each needs a bank of its own, five banks
// in all, more than the card's four.
tracker::XmSong five_wide_samples() {
  tracker::XmSong s = song(1, 4);
  // Without the fixture's own instrument, the wide samples are instruments 1 to 5 in the messages.
  s.instruments.clear();
  for (int i = 0; i < 5; ++i) s.instruments.push_back(single(square(120000, true)));
  return s;
}

// A damaged settings block can carry values the player refuses; the import
// then says so instead of writing a module nothing plays.
TEST(XmImport, SettingsThatMakeAModuleThePlayerRefusesAreNotWritten) {
  tracker::XmSong s = song();
  tracker::XmMxmExtras extras;
  // The pair is the lower and then the upper limit, here the wrong way round.
  extras.pitch_limits = {{-15360, -1069793280}};
  s.extras = extras;
  // Allowing losses does not help here: this is an error with no MXM, not a loss that could be
  // left out.
  const tracker::ImportResult r = import(s, {.lossy = true});
  EXPECT_FALSE(r.ok());
  EXPECT_TRUE(r.mxm.empty());
  EXPECT_NE(r.error.find("the lower pitch limit -15360 is above the upper pitch limit -1069793280"), std::string::npos)
      << r.error;
}

TEST(XmImport, SampleDataBeyondTheCardAreALossThatLossyDrops) {
  const tracker::XmSong s = five_wide_samples();
  tracker::ImportResult r = import(s);
  EXPECT_FALSE(r.ok());
  // The refusal points to the option that would make the samples fit.
  EXPECT_NE(r.error.find("--fit"), std::string::npos);
  EXPECT_TRUE(mentions(r.losses, "the sample data do not fit in the card's 1 MiB"));
  r = import(s, {.lossy = true});
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_TRUE(mentions(r.losses, "dropped instrument 1 sample 0"));
  const tools::Module m = module_of(r.mxm);
  // Only the sample goes and the instrument stays, so the later instruments keep their numbers.
  // The four samples left take one bank each.
  EXPECT_TRUE(m.instruments[0].samples.empty());
  EXPECT_EQ(m.instruments[1].samples.size(), 1u);
}

TEST(XmImport, FitMakesSamplesEightBitLargestFirstThenHalvesRates) {
  tracker::ImportResult r = import(five_wide_samples(), {.fit = true});
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r.fitted, (std::vector<std::string>{"instrument 1 sample 0: made 8-bit", "instrument 2 sample 0: made 8-bit"}));
  EXPECT_TRUE(r.losses.empty());
  tools::Module m = module_of(r.mxm);
  EXPECT_FALSE(m.instruments[0].samples[0].sixteen_bit);
  EXPECT_EQ(m.instruments[0].samples[0].points[0], 78);  // 20000 / 256, rounded
  EXPECT_TRUE(m.instruments[2].samples[0].sixteen_bit);

  // Two 8-bit samples of 600000 points: the first is halved (loop halved
  // with it), and played at half the rate to sound as it did: a transpose an
  // octave down.
  tracker::XmSong s = song(1, 4);
  s.instruments = {single(square(600000)), single(square(500000))};
  s.instruments[0].samples[0].relative_note = 1;
  r = import(s, {.fit = true});
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r.fitted, (std::vector<std::string>{"instrument 1 sample 0: rate halved (transpose -12 semitones)"}));
  m = module_of(r.mxm);
  EXPECT_EQ(m.instruments[0].samples[0].points.size(), 300000u);
  EXPECT_EQ(m.instruments[0].samples[0].loop_end, 300000u);
  EXPECT_EQ(m.instruments[0].samples[0].transpose, -11 * 256);
  EXPECT_EQ(m.instruments[1].samples[0].points.size(), 500000u);
}

// A halved sample's notes have pitch values an octave higher per halving:
// the limit on low notes moves with them, so that the notes the song plays
// are not held an octave or more too high (the linear limit as far as a
// pitch goes without wrapping, an Amiga period doubled an octave).
TEST(CardFit, HalvingWidensTheLowNoteLimitByTheOctavesAdded) {
  struct Case {
    bool linear;
    std::optional<std::int32_t> pitch_max;
    unsigned long points;  // of each of the two samples
    std::int32_t widened;
  };
  const Case cases[] = {
      {true, std::nullopt, 600000, 15360 + 3072},  // the builder's limit when the module sets none
      {true, 30000, 1100000, 32767},               // twice halved, as far as a pitch goes
      {false, 856 * 16, 600000, 856 * 32},         // ProTracker's lowest period, doubled
      {false, 856 * 16, 1100000, 856 * 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.linear << " " << c.points);
    tools::Module m;
    m.linear = c.linear;
    m.pitch_max = c.pitch_max;
    for (int k = 0; k < 2; ++k) {
      tools::Instrument ins;
      ins.samples.emplace_back();
      ins.samples[0].points.assign(c.points, 10);
      ins.keymap.fill(0);
      m.instruments.push_back(ins);
    }
    std::string error;
    tracker::fit_to_card(m, tracker::default_sample_labels(m), error);
    ASSERT_EQ(error, "");
    EXPECT_EQ(m.pitch_max, c.widened);
  }
}

TEST(XmImport, SixteenBitSamplesLongerThanABankAreCutOrMadeEightBit) {
  tracker::XmSong s = song(1, 4);
  // 200000 points of two bytes are 400000 bytes, more than the 262144 of a bank.
  s.instruments[0] = single(square(200000, true));
  EXPECT_TRUE(mentions(import(s).losses, "1 16-bit sample is longer than a 256 KiB bank of card memory (instrument 1 sample 0)"));
  tracker::ImportResult r = import(s, {.lossy = true});
  ASSERT_TRUE(r.ok()) << r.error;
  // A bank holds 131072 words, and the cut sample stays below that.
  EXPECT_LT(module_of(r.mxm).instruments[0].samples[0].points.size(), 131072u);
  r = import(s, {.fit = true});
  ASSERT_TRUE(r.ok()) << r.error;
  // At one byte a point all 200000 points fit, so nothing is cut. The bank limit is one for 16-bit
  // samples only.
  EXPECT_EQ(module_of(r.mxm).instruments[0].samples[0].points.size(), 200000u);
  EXPECT_FALSE(module_of(r.mxm).instruments[0].samples[0].sixteen_bit);
}

}  // namespace

namespace {

TEST(XmImport, WritesCellsSoThatTheyPlayAsTheTrackerPlaysThemAndSaysSoOneLinePerKind) {
  tracker::XmSong s = song(2, 8);
  s.instruments[0].samples[0] = square(300);
  s.instruments[0].samples[0].loop_type = 0;
  s.instruments[0].samples[0].loop_length = 0;
  s.instruments[0].samples[0].volume = 40;
  cell(s, 0, 0, 0) = {.note = 49, .instrument = 1, .effect = 9, .param = 2};  // 512 points into 300: nothing
  cell(s, 0, 1, 0) = {.note = 49, .instrument = 1, .effect = 9, .param = 1};  // 256 into 300: heard
  cell(s, 0, 2, 1) = {.note = 49, .instrument = 1, .effect = 14, .param = 0xD1};
  cell(s, 0, 3, 1) = {.volume = 0xC4, .effect = 12, .param = 0x20};  // effect cell taken
  cell(s, 0, 4, 1) = {.volume = 0xC4};
  const tracker::ImportResult r = import(s);
  ASSERT_TRUE(r.ok()) << r.error;
  const std::vector<std::string> expected = {
      "delayed note (ED) given its sample's default volume in the volume column (1 cell: pattern 0, row 2, channel 1)",
      // The song moves the panning, so the channel's may not be the sample's.
      "stays different: a delayed note (ED) keeps the channel's panning instead of taking its sample's (1 cell: "
      "pattern 0, row 2, channel 1)",
      "stays different: volume-column panning Cx sets 17 x (C8 136, CF 255) where the effect column is taken (1 cell: "
      "pattern 0, row 3, channel 1)",
      "volume-column panning Cx written as the panning effect 8 with 16 x (C8 128, CF 240) (1 cell: pattern 0, row 4, "
      "channel 1)",
      "sample offset past the end of a sample without a loop, which plays nothing, written as a note cut on the "
      "note's first tick (1 cell: pattern 0, row 0, channel 0)",
  };
  EXPECT_EQ(r.adjusted, expected);
  const std::vector<Tick> t = play(r.mxm, 24);
  for (unsigned k = 0; k < 3; ++k) EXPECT_EQ(t[k].ch[0].volume, 0) << "tick " << k;
  EXPECT_EQ(t[3].ch[0].volume, 80);
  EXPECT_EQ(t[7].ch[1].volume, 80);  // the delayed note, at its sample's volume
  EXPECT_EQ(t[12].ch[1].panning, 64);
}

}  // namespace

namespace {

// A finetune E5x becomes the fine portamento of the same tuning (the rest of
// its behaviour against libxmp in XmpPeer), or is said to stay different;
// imported as the cells stand it is a loss as before.
TEST(XmImport, FinetuneIsWrittenAsAFinePortamentoOrSaidToStayDifferent) {
  struct Case {
    tracker::XmCell xm;
    std::int8_t finetune;
    bool memory;  // the channel repeats a fine portamento up by its memory (E10)
    std::optional<std::uint8_t> effect;
    std::uint8_t param;
    const char* line;
  };
  const Case cases[] = {
      {{.note = 49, .instrument = 1, .effect = 14, .param = 0x5C}, 0, false, effect::fine_porta_up, 8,
       "finetune E5x written as the fine portamento that tunes the note the same way"},
      {{.note = 49, .effect = 14, .param = 0x54}, 24, false, effect::fine_porta_down, 11,
       "finetune E5x written as the fine portamento that tunes the note the same way"},
      {{.note = 49, .instrument = 1, .effect = 14, .param = 0x5A}, 0, true, effect::extra_fine_porta, 0x1F,
       "finetune E5x written as the nearest fine portamento, less than a 16th of a semitone off"},
      {{.note = 49, .instrument = 1, .effect = 14, .param = 0x58}, 0, false, std::nullopt, 0,
       "finetune E5x equal to the sample's own left out"},
      {{.instrument = 1, .effect = 14, .param = 0x5F}, 0, false, std::nullopt, 0,
       "finetune E5x without a note left out"},
      // Beside a key-off, whose cut on an instrument without a volume
      // envelope then takes the free cell.
      {{.note = 97, .effect = 14, .param = 0x5F}, 0, false, effect::note_cut, 0,
       "finetune E5x without a note left out"},
      {{.note = 49, .instrument = 1, .effect = 14, .param = 0x50}, 10, false, effect::E(5), 0,
       "stays different: finetune E5x more than 15 fine-portamento steps from the sample's tuning"},
      {{.note = 49, .instrument = 1, .volume = 0xF1, .effect = 14, .param = 0x5C}, 0, false, effect::E(5), 0xC,
       "stays different: finetune E5x beside a volume-column tone portamento"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.line);
    tracker::XmSong s = song(1, 4);
    s.instruments[0].samples[0].finetune = k.finetune;
    cell(s, 0, 0, 0) = {.note = 49, .instrument = 1};
    cell(s, 0, 1, 0) = k.xm;
    if (k.memory) cell(s, 0, 3, 0) = {.effect = 14, .param = 0x10};
    const tracker::ImportResult r = import(s);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_TRUE(mentions(r.adjusted, k.line)) << (r.adjusted.empty() ? "" : r.adjusted.front());
    const tools::Module m = module_of(r.mxm);
    const tools::Cell* c = find_cell(m, 0, 1, 0);
    ASSERT_EQ(c != nullptr, k.xm.note || k.xm.instrument);
    if (!c) continue;
    EXPECT_EQ(c->effect, k.effect);
    if (k.effect) {
      EXPECT_EQ(c->param, k.param);
    }

    const tracker::ImportResult literal = import(s, {.literal = true});
    EXPECT_FALSE(literal.ok());
    EXPECT_TRUE(mentions(literal.losses, "effect E5")) << (literal.losses.empty() ? "" : literal.losses.front());
  }

  // A note without an instrument, reached first on a silent channel, then
  // with instrument 2 sounding.
  tracker::XmSong s = song(1, 4);
  s.instruments.push_back(s.instruments[0]);
  s.patterns.resize(2);
  s.orders = {0, 1, 0};
  cell(s, 0, 0, 0) = {.note = 49, .effect = 14, .param = 0x5C};
  cell(s, 1, 0, 0) = {.note = 49, .instrument = 2};
  const tracker::ImportResult r = import(s);
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_TRUE(mentions(r.adjusted, "stays different: finetune E5x on a note whose instrument is not known"));
}

}  // namespace
