// vrede_open_song as a program uses it: a module opens as vrede_open opens
// it, a tracker song as the module the import writes from it
// (`vrede-tool import --lossy --fit`), and what is neither is refused with a
// message that names the file.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "libvrede/vrede.h"
#include "player/image_check.h"
#include "tests/support/song_writers.h"
#include "tools/tracker/song_import.h"
#include "tools/tracker/xm_song.h"
#include "tools/tracker/xm_writer.h"
#include "tools/writers/mxm_builder.h"

namespace {

// Two channels, a 16-row pattern played twice: notes on both channels, a
// volume slide in the volume column, and a portamento.
std::vector<std::uint8_t> xm_song() {
  tracker::XmSong s;
  s.name = "c interface";
  s.channels = 2;
  s.orders = {0, 0};
  s.speed = 3;
  tracker::XmSample sample;
  for (std::uint32_t k = 0; k < 128; ++k) sample.points.push_back(static_cast<std::int16_t>(k % 32 < 16 ? 90 : -90));
  sample.loop_type = 1;
  sample.loop_length = 128;
  tracker::XmInstrument instrument;
  instrument.samples.push_back(sample);
  s.instruments.push_back(instrument);
  tracker::XmPattern p;
  p.rows = 16;
  p.cells.resize(16 * 2);
  p.cells[0] = {.note = 49, .instrument = 1};
  p.cells[4 * 2 + 1] = {.note = 56, .instrument = 1, .volume = 0x30};
  p.cells[6 * 2 + 1] = {.volume = 0x62};                      // volume slide down
  p.cells[8 * 2] = {.note = 61, .effect = 0x03, .param = 8};  // portamento to the note
  s.patterns.push_back(p);
  return tracker::write_xm(s);
}

// Four channels of ProTracker, read by libxmp's loader: two notes over
// the pattern's 64 rows.
std::vector<std::uint8_t> mod_song() {
  foreign_test::ModSong s = foreign_test::mod_song();
  s.cell(0, 0, 0) = {.period = foreign_test::pt_period("C-2"), .sample = 1};
  s.cell(0, 16, 1) = {.period = foreign_test::pt_period("G-2"), .sample = 1};
  return foreign_test::write_mod(s);
}

tools::Module small_module() {
  using namespace tools;
  Module m;
  m.channels = 1;
  m.speed = 3;
  m.instruments.push_back(Instrument::single(Sample::square8(256, 32)));
  Pattern a{8};
  a.put(0, {.channel = 0, .note = note("C-4"), .instrument = 1});
  m.patterns = {a};
  m.orders = {0};
  return m;
}

struct Played {
  std::vector<std::int16_t> pcm;
  unsigned order = 0, row = 0;
  unsigned long loops = 0;
};

// The song rendered to its end, then closed.
Played played(vrede_song* song) {
  Played p;
  std::vector<std::int16_t> block(2 * 1000);
  std::size_t got;
  while ((got = vrede_render(song, block.data(), 1000)) > 0)
    p.pcm.insert(p.pcm.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(2 * got));
  EXPECT_EQ(vrede_error(song), nullptr);
  p.order = vrede_order(song);
  p.row = vrede_row(song);
  p.loops = vrede_loops(song);
  vrede_close(song);
  return p;
}

}  // namespace

TEST(SongOpen, AModuleOrASongPlaysAsTheModuleTheImportWrites) {
  const std::vector<std::uint8_t> xm = xm_song(), mod = mod_song();
  const tracker::ImportResult xm_import = tracker::import_song(xm, {.lossy = true, .fit = true});
  const tracker::ImportResult mod_import = tracker::import_song(mod, {.lossy = true, .fit = true});
  ASSERT_TRUE(xm_import.ok()) << xm_import.error;
  ASSERT_TRUE(mod_import.ok()) << mod_import.error;
  struct Case {
    const char* what;
    std::vector<std::uint8_t> file;  // given to vrede_open_song
    std::vector<std::uint8_t> mxm;   // given to vrede_open
    std::string note;                // the start of the note
  };
  const std::vector<std::uint8_t> module = small_module().build();
  const Case cases[] = {
      {"an MXM module", module, module, ""},
      {"an XM song", xm, xm_import.mxm,
       "song: not a module: imported in memory from XM as `vrede-tool import --lossy --fit` does"},
      {"a MOD song", mod, mod_import.mxm, "song: not a module: imported in memory from " + mod_import.format + " as "},
  };
  for (const Case& c : cases) {
    char error[VREDE_ERROR_SIZE], note[VREDE_ERROR_SIZE];
    vrede_song* opened = vrede_open(c.mxm.data(), c.mxm.size(), 48000, 1, error, sizeof error);
    ASSERT_NE(opened, nullptr) << c.what << ": " << error;
    const Played expected = played(opened);
    vrede_song* song =
        vrede_open_song(c.file.data(), c.file.size(), "song", 48000, 1, note, sizeof note, error, sizeof error);
    ASSERT_NE(song, nullptr) << c.what << ": " << error;
    // A module has no note; a song's says what was imported.
    EXPECT_EQ(std::string(note).substr(0, c.note.empty() ? std::string::npos : c.note.size()), c.note)
        << c.what << ": " << note;
    const Played got = played(song);
    EXPECT_GT(got.pcm.size(), 2u * 48000u / 4) << c.what;  // a quarter of a second at least
    EXPECT_TRUE(got.pcm == expected.pcm) << c.what << ": " << got.pcm.size() << " samples against " << expected.pcm.size();
    EXPECT_EQ(got.order, expected.order) << c.what;
    EXPECT_EQ(got.row, expected.row) << c.what;
    EXPECT_EQ(got.loops, 1u) << c.what;
  }
}

TEST(SongOpen, WhatIsNeitherIsRefusedWithTheFilesName) {
  const std::vector<std::uint8_t> text = {'n', 'o', 't', 'e', 's', ':', ' ', 'C', '-', '4', '\n'};
  std::vector<std::uint8_t> damaged = small_module().build();
  damaged.resize(damaged.size() / 2);
  const std::vector<std::uint8_t> xm = xm_song();
  struct Case {
    const char* what;
    const std::vector<std::uint8_t>& file;
    const char* name;
    int rate;
    std::string error;
  };
  const Case cases[] = {
      {"a text file", text, "notes.txt", 44100,
       "notes.txt: not an MXM module, nor a song the import takes: " +
           tracker::import_song(text, {.lossy = true, .fit = true}).error},
      {"no name", text, nullptr, 44100,
       "song: not an MXM module, nor a song the import takes: " +
           tracker::import_song(text, {.lossy = true, .fit = true}).error},
      {"a damaged module", damaged, "cut.mxm", 44100,
       "cut.mxm: the player refuses the module: " + player::module_image_problem(damaged.data(), damaged.size())},
      {"a song at a rate outside the limits", xm, "song.xm", 7999,
       "song.xm: the rate 7999 Hz is outside 8000 to 192000 Hz"},
  };
  for (const Case& c : cases) {
    char error[VREDE_ERROR_SIZE], note[VREDE_ERROR_SIZE] = "untouched";
    EXPECT_EQ(vrede_open_song(c.file.data(), c.file.size(), c.name, c.rate, 1, note, sizeof note, error, sizeof error),
              nullptr)
        << c.what;
    EXPECT_EQ(error, c.error) << c.what;
    EXPECT_STREQ(note, "") << c.what;
  }
  // No buffers are allowed, and nothing stays open after a refusal.
  EXPECT_EQ(vrede_open_song(text.data(), text.size(), "notes.txt", 44100, 1, nullptr, 0, nullptr, 0), nullptr);
  vrede_song* song = vrede_open_song(xm.data(), xm.size(), "song.xm", 44100, 1, nullptr, 0, nullptr, 0);
  EXPECT_NE(song, nullptr);
  vrede_close(song);
}

TEST(SongOpen, ASecondSongIsRefusedBeforeItIsRead) {
  // While one song is open, anything else is refused at once: a file that
  // the import would refuse in its own words gets the same message as a
  // song it would take, so neither was read.
  const std::vector<std::uint8_t> xm = xm_song();
  const std::vector<std::uint8_t> text = {'n', 'o', 't', 'e', 's', '\n'};
  vrede_song* first = vrede_open_song(xm.data(), xm.size(), "first.xm", 44100, 1, nullptr, 0, nullptr, 0);
  ASSERT_NE(first, nullptr);
  for (const auto& [file, name] : {std::pair{&xm, "second.xm"}, std::pair{&text, "notes.txt"}}) {
    char error[VREDE_ERROR_SIZE], note[VREDE_ERROR_SIZE] = "untouched";
    EXPECT_EQ(vrede_open_song(file->data(), file->size(), name, 44100, 1, note, sizeof note, error, sizeof error),
              nullptr);
    EXPECT_EQ(std::string(error), std::string(name) + ": a song is already open: close it first (one song at a time)");
    EXPECT_STREQ(note, "");
  }
  vrede_close(first);
  first = vrede_open_song(xm.data(), xm.size(), "first.xm", 44100, 1, nullptr, 0, nullptr, 0);
  EXPECT_NE(first, nullptr);
  vrede_close(first);
}
