// import of the formats libxmp's loaders read: MOD and S3M songs written by
// the tests, converted and read back; files no reader takes, and damaged
// ones, refused with what they are.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/support/song_writers.h"
#include "tests/tracker/xm_fixture.h"
#include "tools/show/show_music.h"
#include "tests/support/temp_folder.h"
#include "tools/tracker/mxm_to_module.h"
#include "tools/tracker/song_import.h"

namespace {

using namespace foreign_test;
namespace effect = tools::effect;

// Unpacks an import's MXM so that tests can look at its fields. It returns a value, so it can use
// EXPECT but not ASSERT; after a failure the caller goes on with a default Module.
tools::Module module_of(const tracker::ImportResult& r) {
  EXPECT_TRUE(r.ok()) << r.error;
  tracker::MxmReadResult m = tracker::mxm_to_module(r.mxm);
  EXPECT_TRUE(m.module) << m.error;
  return m.module.value_or(tools::Module{});
}

// Returns the row's first cell for the channel, or null when the row holds none, so callers assert
// before they dereference. The pointer reaches into m, which must outlive it; a pattern or row out
// of range throws through at().
const tools::Cell* find_cell(const tools::Module& m, unsigned pattern, unsigned row, unsigned channel) {
  for (const tools::Cell& c : m.patterns.at(pattern).rows.at(row))
    if (c.channel == channel) return &c;
  return nullptr;
}

// Imports with default options, so module_of also proves that nothing in this song counts as a
// loss that needs lossy.
TEST(ForeignImport, ModCarriesItsSettingsSamplesAndNotesAsProTrackerPlaysThem) {
  ModSong s = mod_song();
  s.orders = {0, 1, 0};
  s.samples[0].volume = 40;
  s.samples[0].finetune = 5;
  // The loop covers points 20 to 59 of 100, so the 40 points after it are expected to be dropped.
  s.samples.push_back({.data = square_wave(100), .finetune = 15, .volume = 64, .loop_start = 20, .loop_length = 40});
  s.cell(0, 0, 0) = {.period = pt_period("C-2"), .sample = 1};
  s.cell(0, 1, 3) = {.period = pt_period("B-3"), .sample = 2, .effect = 0xF, .param = 0x05};
  s.cell(0, 2, 1) = {.sample = 2};  // an instrument alone sets that sample's volume
  s.cell(1, 0, 2) = {.period = pt_period("C-1"), .effect = 0x1, .param = 0x00};  // 100 does nothing in ProTracker
  const tracker::ImportResult r = tracker::import_song(write_mod(s), {});
  // rfind with position 0 tests for a prefix, leaving the rest of the format's name open.
  EXPECT_EQ(r.format.rfind("Protracker", 0), 0u) << r.format;
  const tools::Module m = module_of(r);
  EXPECT_EQ(m.channels, 4u);
  EXPECT_FALSE(m.linear);
  EXPECT_TRUE(m.keep_panning);
  EXPECT_EQ(m.orders, (std::vector<std::uint8_t>{0, 1, 0}));
  // The Amiga's hard panning: channels 0 and 3 left, 1 and 2 right.
  EXPECT_EQ((std::vector<int>{m.panning[0], m.panning[1], m.panning[2], m.panning[3]}), (std::vector<int>{0, 255, 255, 0}));
  ASSERT_GE(m.instruments.size(), 2u);
  const tools::Sample& a = m.instruments[0].samples.at(0);
  EXPECT_EQ(a.default_volume, 40);
  // Transpose counts 256 to the semitone, so one finetune step is 32 and 5 x 32 = 160.
  EXPECT_EQ(a.transpose, 160);  // finetune 5: 5/8 semitone
  EXPECT_EQ(a.loop, tools::Loop::forward);
  const tools::Sample& b = m.instruments[1].samples.at(0);
  // Finetune is a signed four-bit value: 15 stands for -1, hence -1 x 32.
  EXPECT_EQ(b.transpose, -32);  // finetune -1
  EXPECT_EQ(b.loop_start, 20u);
  EXPECT_EQ(b.loop_end, 60u);
  EXPECT_EQ(b.points.size(), 60u);  // what follows a loop is never heard

  const tools::Cell* c2 = find_cell(m, 0, 0, 0);
  ASSERT_TRUE(c2);
  EXPECT_EQ(c2->note, tools::note("C-4"));  // ProTracker's C-2, period 428: the MXM's period 6848
  const tools::Cell* b3 = find_cell(m, 0, 1, 3);
  ASSERT_TRUE(b3);
  // The same two octaves up as C-2 to C-4 above.
  EXPECT_EQ(b3->note, tools::note("B-5"));
  EXPECT_EQ(b3->effect, effect::speed_tempo);
  EXPECT_EQ(b3->param, 5);
  const tools::Cell* alone = find_cell(m, 0, 2, 1);
  ASSERT_TRUE(alone);
  // The cell has no note, yet it must still bring the volume back to sample 2's own 64, so the
  // import writes that into the volume column.
  EXPECT_EQ(alone->volume, tools::volcol::set(64));
  const tools::Cell* porta = find_cell(m, 1, 0, 2);
  ASSERT_TRUE(porta);
  // The empty portamento is dropped instead of kept with parameter 0.
  EXPECT_FALSE(porta->effect);
}

// Separation is the percentage of the distance from the centre, 128, that is kept. At 50, 0 moves
// to 64 and 255 to 191 (127 / 2 is 63, cut down); at 0 both land on 128.
TEST(ForeignImport, ModSeparationBringsTheChannelsTowardsTheCentre) {
  const std::vector<std::uint8_t> file = write_mod(mod_song());
  const tools::Module half = module_of(tracker::import_song(file, {.separation = 50}));
  EXPECT_EQ((std::vector<int>{half.panning[0], half.panning[1]}), (std::vector<int>{64, 191}));
  const tools::Module none = module_of(tracker::import_song(file, {.separation = 0}));
  EXPECT_EQ((std::vector<int>{none.panning[0], none.panning[1]}), (std::vector<int>{128, 128}));
}

TEST(ForeignImport, S3mChannelsAtTheirPanPositionsOrCentredInAMonoSong) {
  S3mSong s = s3m_song();
  // S3M pan positions run from 0 to 15 and are scaled by 16: 15 becomes 240, 7 becomes 112 and 9
  // becomes 144.
  s.panning = {0, 15, 7, 9};
  const tools::Module stereo = module_of(tracker::import_song(write_s3m(s), {}));
  EXPECT_EQ((std::vector<int>{stereo.panning[0], stereo.panning[1], stereo.panning[2], stereo.panning[3]}),
            (std::vector<int>{0, 240, 112, 144}));
  EXPECT_TRUE(stereo.keep_panning);
  // The pan positions stay in the song; the mono flag alone must override them and centre the
  // channels.
  s.stereo = false;
  const tools::Module mono = module_of(tracker::import_song(write_s3m(s), {}));
  EXPECT_EQ((std::vector<int>{mono.panning[0], mono.panning[1]}), (std::vector<int>{128, 128}));
}

// Four cells with three different effects share one loss line, which counts them all and names the
// first by its place.
TEST(ForeignImport, EffectsWithoutMeaningAreOneLineAKindAndNeedLossy) {
  ModSong s = mod_song();
  s.cell(0, 0, 0) = {.effect = 0xE, .param = 0x01};  // E0x filter
  s.cell(0, 1, 0) = {.effect = 0xE, .param = 0x01};
  s.cell(0, 2, 1) = {.effect = 0xE, .param = 0xF3};  // EFx invert loop
  s.cell(0, 3, 1) = {.effect = 0xF, .param = 0x00};  // F00 stops the song
  const std::vector<std::uint8_t> file = write_mod(s);
  const tracker::ImportResult strict = tracker::import_song(file, {});
  EXPECT_FALSE(strict.ok());
  // A refused import hands back no bytes, so a caller cannot save a partial module by mistake.
  EXPECT_TRUE(strict.mxm.empty());
  ASSERT_EQ(strict.losses.size(), 1u);
  EXPECT_NE(strict.losses[0].find("4 effect cells have no MXM meaning (first: pattern 0, row 0, channel 0: E0x"),
            std::string::npos)
      << strict.losses[0];
  // With lossy the same losses are still reported, now worded as done.
  const tracker::ImportResult lossy = tracker::import_song(file, {.lossy = true});
  ASSERT_TRUE(lossy.ok()) << lossy.error;
  EXPECT_NE(lossy.losses.at(0).find(": left out"), std::string::npos);
}

TEST(ForeignImport, ItInstrumentsKeepTheirKeymapEnvelopesAndFadeOutAndSayWhatIsLost) {
  ItSong s = it_song();
  // 16726 is twice 8363, the usual C-5 rate, so this sample should come out transposed by 12
  // semitones.
  s.samples.push_back({.data = square_wave(128), .volume = 40, .c5speed = 16726});
  ItInstrument ins;
  for (unsigned n = 72; n < 120; ++n) ins.sample_of[n] = 2;  // C-6 and up: the second sample
  ins.fadeout = 32;
  // Global volume runs to 128, so 64 halves the envelope: 64, 20 and 48 are expected as 32, 10 and
  // 24.
  ins.global_volume = 64;  // half: the volume envelope carries it
  ins.new_note_action = 1;  // continue: the MXM has one voice a channel
  // The loop over points 1 and 2 keeps the walk from getting to point 3, where the sustain stands.
  ins.volume = {.on = true, .points = {{0, 64}, {4, 20}, {10, 48}, {16, 8}}, .loop_start = 1, .loop_end = 2,
                .sustain_start = 3, .sustain_end = 3};
  ins.panning = {.on = true, .points = {{0, -32}, {8, 32}}};
  // A pitch envelope has no counterpart in the MXM; with the new-note action it makes up the 2
  // settings counted below.
  ins.pitch = {.on = true, .points = {{0, 0}, {8, 16}}};
  s.instruments = {ins};
  s.cell(0, 0, 0) = {.note = it_note("C-5"), .instrument = 1};
  // Volume column values from 128 to 192 are pannings 0 to 64 in Impulse Tracker. This one is 16
  // of 64, which becomes 64 on the MXM's scale of 256.
  s.cell(0, 1, 1) = {.note = it_note("C-6"), .instrument = 1, .volume = 128 + 16};  // a panning in the volume column
  // 255 is Impulse Tracker's note off.
  s.cell(0, 4, 0) = {.note = 255};
  const tracker::ImportResult strict = tracker::import_song(write_it(s), {});
  EXPECT_FALSE(strict.ok());
  // Searches all the loss lines, so the test does not depend on the order in which the kinds are
  // reported.
  const auto says = [&](const std::string& text) {
    return std::any_of(strict.losses.begin(), strict.losses.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
  };
  // The pitch envelope and the new-note action: one line for their kind.
  EXPECT_TRUE(says("2 instrument settings have no place in an MXM instrument (first: instrument 1: a pitch envelope)"))
      << strict.losses.size();

  const tracker::ImportResult r = tracker::import_song(write_it(s), {.lossy = true});
  EXPECT_EQ(r.format.rfind("Impulse Tracker", 0), 0u) << r.format;
  const tools::Module m = module_of(r);
  EXPECT_TRUE(m.linear);
  ASSERT_EQ(m.instruments.size(), 1u);
  const tools::Instrument& i = m.instruments[0];
  ASSERT_EQ(i.samples.size(), 2u);
  // Keymap entries start at 0 while notes count from 1, hence the - 1. The two checks stand on
  // either side of the split, and the values are sample indices from 0, so the file's sample 2 is
  // 1 here.
  EXPECT_EQ(i.keymap[tools::note("B-4") - 1], 0);  // the MXM's B-4 is Impulse Tracker's B-5
  EXPECT_EQ(i.keymap[tools::note("C-5") - 1], 1);
  EXPECT_EQ(i.samples[1].transpose, 12 * 256);  // twice the C5 rate: an octave up
  EXPECT_EQ(i.fadeout, 1024);                     // 32 of 1024 a tick: 1024 of 32768
  const tools::Envelope& v = i.volume_envelope;
  ASSERT_EQ(v.end, 3);  // to the loop end, and the point after it that the walk never reaches
  EXPECT_EQ(v.points[0].value, 32);
  EXPECT_EQ(v.points[0].length, 4);
  EXPECT_EQ(v.points[1].value, 10);
  EXPECT_EQ(v.points[2].value, 24);
  EXPECT_EQ(v.points[2].length, 2);
  EXPECT_EQ(v.loop_start, 1);
  EXPECT_EQ(v.loop_end, 2);
  const tools::Envelope& p = i.panning_envelope;
  // end is the index of the last point, not a count: two points give 1. Impulse Tracker's -32 to
  // 32 becomes 0 to 64.
  ASSERT_EQ(p.end, 1);
  EXPECT_EQ(p.points[0].value, 0);
  EXPECT_EQ(p.points[1].value, 64);
  const tools::Cell* off = find_cell(m, 0, 4, 0);
  ASSERT_TRUE(off);
  EXPECT_EQ(off->note, tools::kKeyOff);
  const tools::Cell* panned = find_cell(m, 0, 1, 1);
  ASSERT_TRUE(panned);
  EXPECT_EQ(panned->effect, effect::set_panning);
  EXPECT_EQ(panned->param, 64);
}

TEST(ForeignImport, ItSamplesOf16BitsKeepTheirPoints) {
  ItSong s = it_song();
  std::vector<std::int16_t> wave;
  // The ramp runs from -30000 to 29400, within 16 bits, in steps of 600 that vary the low byte, so
  // a conversion through 8 bits would not compare equal.
  for (int k = 0; k < 100; ++k) wave.push_back(static_cast<std::int16_t>(k * 600 - 30000));
  // Replaces the whole default sample. Without a loop there is no tail to cut, so all 100 points
  // must come back.
  s.samples[0] = {.data16 = wave, .loop = false};
  s.cell(0, 0, 0) = {.note = it_note("C-5"), .instrument = 1};
  const tools::Module m = module_of(tracker::import_song(write_it(s), {}));
  ASSERT_FALSE(m.instruments.empty());
  const tools::Sample& sample = m.instruments[0].samples.at(0);
  EXPECT_TRUE(sample.sixteen_bit);
  EXPECT_EQ(sample.points, wave);
  EXPECT_EQ(sample.loop, tools::Loop::none);
}

TEST(ForeignImport, OfMoreThan32ChannelsTheEmptyAreLeftOutAndThenTheQuietest) {
  ItSong s = it_song(40);
  // Only even channels get a note, so 20 of the 40 are empty and can go without any loss.
  for (unsigned c = 0; c < 40; c += 2) s.cell(0, 0, c) = {.note = it_note("C-5"), .instrument = 1};
  const tools::Module some = module_of(tracker::import_song(write_it(s), {}));
  EXPECT_EQ(some.channels, 20u);  // the 20 in use

  // Rows 1 to 3 leave the notes of row 0 in place. Even channels up to 34 now have two notes, odd
  // ones up to 35 have one, and 36 and 38 keep their single earlier note: 38 channels in use, six
  // too many.
  for (unsigned c = 0; c < 36; ++c) s.cell(0, 1 + c % 3, c) = {.note = it_note("D-5"), .instrument = 1};
  // A quiet note more makes channel 29 louder than the others of one note.
  s.cell(0, 5, 29) = {.note = it_note("E-5"), .instrument = 1, .volume = 10};
  const tracker::ImportResult strict = tracker::import_song(write_it(s), {});
  EXPECT_FALSE(strict.ok());
  ASSERT_FALSE(strict.losses.empty());
  EXPECT_NE(strict.losses[0].find("more than 32 channels"), std::string::npos) << strict.losses[0];
  const tracker::ImportResult lossy = tracker::import_song(write_it(s), {.lossy = true});
  // Among channels with a single note the highest numbers go first. Counting back from 38 gives
  // 38, 36, 35, 33, 31 and 27; 29 is passed over for its second note.
  EXPECT_NE(lossy.losses.at(0).find("channels 27, 31, 33, 35, 36, 38 are left out"), std::string::npos) << lossy.losses[0];
  EXPECT_EQ(module_of(lossy).channels, 32u);
}

// Songs of every effect with any parameter, made up at random (seeded, so
// the same each run): every one imports with --lossy and plays to where it
// comes round, as a song of any tracker should.
TEST(ForeignImport, SongsOfEveryEffectAtRandomImportAndComeRound) {
  std::uint32_t x = 2027;
  // Gives a number from 0 to below - 1. The state wraps at 32 bits, and the shift drops its lowest
  // bits, which repeat after short cycles in such a generator.
  const auto next = [&](unsigned below) {
    x = x * 1664525 + 1013904223;
    return (x >> 8) % below;
  };
  // Works on any song type that has channels and cell(). About one cell in three is filled, over
  // the three patterns that the orders below play.
  const auto fill = [&](auto& song, auto make_cell) {
    for (unsigned p = 0; p < 3; ++p)
      for (unsigned r = 0; r < 64; ++r)
        for (unsigned c = 0; c < song.channels; ++c)
          if (next(3) == 0) song.cell(p, r, c) = make_cell();
  };
  unsigned imported = 0, came_round = 0, songs = 0;
  for (unsigned k = 0; k < 20; ++k) {
    ModSong mod = mod_song();
    mod.orders = {0, 1, 2, 1};
    fill(mod, [&] {
      // Braced initialisers are evaluated from left to right, so the calls of next() keep one
      // order and the songs stay the same with every compiler. Reordering the fields changes all
      // songs that follow.
      return ModCell{.period = next(2) ? pt_period(k % 2 ? "C-2" : "G-1") : std::uint16_t{0},
                     .sample = static_cast<std::uint8_t>(next(3)), .effect = static_cast<std::uint8_t>(next(16)),
                     .param = static_cast<std::uint8_t>(next(256))};
    });
    S3mSong s3m = s3m_song();
    s3m.orders = {0, 1, 2, 1};
    fill(s3m, [&] {
      // 255 is an empty note and -1 an absent volume; commands are drawn from all letters, A to Z.
      return S3mCell{.note = next(2) ? s3m_note("C-4") : std::uint8_t{255}, .instrument = static_cast<std::uint8_t>(next(2)),
                     .volume = next(2) ? static_cast<int>(next(65)) : -1, .command = static_cast<char>('A' + next(26)),
                     .info = static_cast<std::uint8_t>(next(256))};
    });
    ItSong it = it_song();
    it.orders = {0, 1, 2, 1};
    fill(it, [&] {
      // Values up to 212 take in the whole volume column: volumes, slides, pannings, portamento
      // and vibrato.
      return ItCell{.note = next(2) ? it_note("C-5") : -1, .instrument = static_cast<std::uint8_t>(next(2)),
                    .volume = next(2) ? static_cast<int>(next(213)) : -1, .command = static_cast<char>('A' + next(26)),
                    .info = static_cast<std::uint8_t>(next(256))};
    });
    for (const std::vector<std::uint8_t>& file : {write_mod(mod), write_s3m(s3m), write_it(it)}) {
      ++songs;
      const tracker::ImportResult r = tracker::import_song(file, {.lossy = true, .fit = true});
      // A failed song is reported and the run goes on. The number tells which it was: each k makes
      // a MOD, an S3M and an IT in turn, so song 8 is the S3M of k = 2.
      if (!r.ok()) {
        ADD_FAILURE() << "song " << songs << ": " << r.error;
        continue;
      }
      ++imported;
      const double seconds = xm_test::song_seconds(r.mxm);
      // A length of 0 or less, or of 20 minutes or more, counts as not coming round.
      if (seconds > 0 && seconds < 20 * 60) ++came_round;
    }
  }
  std::printf("%u random songs: %u imported, %u came round\n", songs, imported, came_round);
  EXPECT_EQ(imported, songs);
  EXPECT_EQ(came_round, songs);
}

TEST(ForeignImport, RefusesWhatNoReaderTakesAndSaysWhatItIs) {
  const std::vector<std::uint8_t> mod = write_mod(mod_song());
  const std::string text = "Hello, this is no song at all, only some text that goes on for a while.";
  const std::vector<std::uint8_t> mxm = xm_test::imported(xm_test::song());
  // The cuts are chosen by the MOD layout: the header ends with the M.K. mark at byte 1084. 1090
  // bytes leave 6 after the mark, and 1500 end 416 bytes into the first pattern of 1024.
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* says;
  } cases[] = {
      {"text", {text.begin(), text.end()}, "is not a tracker song that any reader takes (it begins with \"Hello, this is n\")"},
      {"empty", {}, "is an empty file"},
      {"module", mxm, "is an MXM module already"},
      {"MOD cut in its patterns", {mod.begin(), mod.begin() + 1500}, "is a ProTracker MOD song (M.K.) but cut short or damaged"},
      {"MOD cut after its mark", {mod.begin(), mod.begin() + 1090}, "is a ProTracker MOD song (M.K.) but cut short or damaged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both allowances are on, so a refusal here cannot come from mere losses; the file itself must
    // be rejected.
    const tracker::ImportResult r = tracker::import_song(c.bytes, {.lossy = true, .fit = true});
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(r.mxm.empty());
    EXPECT_NE(r.error.find(c.says), std::string::npos) << r.error;
  }
}

TEST(ForeignImport, AModMakesAShowThatPlaysToItsEnd) {
  ModSong s = mod_song();
  s.orders = {0, 1, 0, 1};  // 4 x 64 rows at speed 6: 30.7 s
  // A note every fourth row, moving through the channels: row 0 on channel 0, row 4 on channel 1,
  // and row 16 on channel 0 again.
  for (unsigned p = 0; p < 2; ++p)
    for (unsigned r = 0; r < 64; r += 4) s.cell(p, r, r / 4 % 4) = {.period = pt_period(p ? "G-2" : "C-2"), .sample = 1};
  test_support::TempFolder folder("vrede-mod-show");
  const std::filesystem::path song = folder.path() / "song.mod";
  const std::vector<std::uint8_t> file = write_mod(s);
  FILE* out = std::fopen(song.c_str(), "wb");
  ASSERT_TRUE(out);
  std::fwrite(file.data(), 1, file.size(), out);
  // Closing flushes the buffered bytes; the import below opens the file by its path and could
  // otherwise find it short.
  std::fclose(out);
  std::vector<std::string> said;
  const tools::ShowMusic music = tools::prepare_show_music(song, std::nullopt, [&](const std::string& l) { said.push_back(l); });
  // An end in the timeline means that the show's script, run against this song's cues, does not
  // stall on a sync value.
  ASSERT_TRUE(music.timeline.end);
  EXPECT_FALSE(music.cues.empty());  // the sync values were placed over the song
}

}  // namespace
