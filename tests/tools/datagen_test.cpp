// The default data set that the build generates into its data folder: the
// pictures the show reads (names, size rule, each one different), the module
// (the player takes it; its sync values serve the scene script), and the
// timeline check that guards the build.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "demo/main.h"
#include "driver/driver.h"
#include "gfx/pcx.h"
#include "gfx/screen.h"
#include "platform/clock_text.h"
#include "platform/machine.h"
#include "platform/vga.h"
#include "player/mxm_format.h"
#include "player/player.h"
#include "tools/analysis/compose_sync_timeline.h"
#include "tools/synthesis/compose_track.h"
#include "tools/writers/mxm_builder.h"
#include "tools/analysis/file_bytes.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tool_process.h"

namespace fs = std::filesystem;

namespace {

// Judges a generated data set by using it: pictures go through the show's own PCX loader, the
// module goes through the player and a byte-by-byte walk, and the whole show is run against the
// module's recorded sync timeline. Each test reads the files anew. The loaders and the player take
// no machine argument, so a test that calls them builds its platform::Machine first, and then
// resets the player's state if it plays music. The tests from good_timeline on need no data set:
// they damage a hand-made timeline, write tracker lines into a small pattern, and call the
// generator without letting it write.
fs::path data_dir() { return tool_process::default_data_dir(); }

// The length of this list is also the expected number of distinct pictures, so a name entered
// twice fails the test as surely as two equal files do.
const char* const kPictures[] = {
    "vasko.pcx",  "vasklogo.pcx", "dance1.pcx", "dance2.pcx", "dance3.pcx", "ojoj.pcx",  "spring.pcx",
    "spring2.pcx", "spring3.pcx", "spring4.pcx", "vasko1.pcx", "brum.pcx",   "tm.pcx",    "tm1_2.pcx",
    "tm2.pcx",    "elit1.pcx",    "elit2.pcx",  "elit3.pcx",  "elit4.pcx",  "elit5.pcx", "elit6.pcx",
    "love.pcx",   "love2.pcx",    "love3.pcx",  "love4.pcx",
};

platform::MachineConfig no_card_reading_data() {
  platform::MachineConfig config;
  config.card = false;
  config.echo_console = false;
  config.data_dir = data_dir();
  return config;
}

TEST(DefaultData, PicturesHaveTheShowsNamesAndFitItsOneBuffer) {
  platform::Machine machine(no_card_reading_data());
  const std::uint32_t capacity = gfx::pcx_picture_size("data\\vasko.pcx");
  // 4 bytes more than the 64000 pixels of a full screen, 64004 in all. It is an ASSERT because the
  // buffer and every later size check are built on this number.
  ASSERT_EQ(capacity, 4u + 320u * 200u) << "vasko.pcx sizes the picture buffer and fills the screen";
  std::vector<std::uint8_t> buffer(capacity);
  std::set<std::vector<std::uint8_t>> distinct;
  int smaller = 0;
  for (const char* name : kPictures) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(fs::is_regular_file(data_dir() / name)) << "the lower-case file name is missing";
    const std::string dos_name = std::string("data\\") + name;
    // All pictures are loaded into the one buffer, so a picture that is too large has to stop the
    // test here, before the load.
    ASSERT_LE(gfx::pcx_picture_size(dos_name.c_str()), capacity);
    ASSERT_EQ(gfx::pcx_load_picture(dos_name.c_str(), buffer.data(), capacity), 1u);
    const std::uint16_t w = gfx::picture_width(buffer.data()), h = gfx::picture_height(buffer.data());
    EXPECT_LE(w, 320);
    EXPECT_LE(h, 200);
    if (w < 320 || h < 200) ++smaller;
    const std::uint8_t* pixels = gfx::picture_pixels(buffer.data());
    // Only the w * h bytes of this picture are compared: after a smaller one, the rest of the
    // buffer still holds pixels of its predecessors, which would make equal pictures look
    // different. The dimensions are not part of the key, so equal bytes in another shape count as
    // a repeat.
    distinct.insert(std::vector<std::uint8_t>(pixels, pixels + static_cast<std::size_t>(w) * h));
  }
  EXPECT_EQ(distinct.size(), std::size(kPictures)) << "every picture differs from the others";
  EXPECT_GE(smaller, 1) << "some pictures are smaller than the screen";
}

TEST(DefaultData, ModuleLoadsAndItsSyncValuesServeTheShow) {
  std::vector<std::uint8_t> image;
  std::string error;
  ASSERT_TRUE(tools::read_file((data_dir() / "vrede.mxm").string(), image, error)) << error;
  {
    // The inner block ends this machine before the timeline is recorded. The test of the whole
    // show keeps the two apart as well, by recording first.
    platform::Machine machine(no_card_reading_data());
    // The player's state is global and outlives a test, so whatever an earlier one left there is
    // cleared before the load.
    player::player_reset_state();
    // The load gets a copy, so that the recording below still has the bytes as they are in the
    // file, whatever the player does with its own.
    std::vector<std::uint8_t> copy = image;
    EXPECT_EQ(driver::player_load(player::kPortSourceDirect, player::kLongestSlice, copy.data(), copy.size()), 1u);
    EXPECT_GE(player::player_state.header.channel_count, 8u);
    EXPECT_GE(player::player_state.header.instrument_count, 8u);
    EXPECT_TRUE(player::player_state.header.flags & player::kFlagLinear);
  }
  tools::SyncTimeline timeline;
  // Times are in timer counts, kPitHz to the second: here 300 s and 3 s. 112 is the show's end
  // value; good_timeline has the same shape, with 112 at 130 s and the recording's end at 133 s.
  ASSERT_EQ(tools::record_sync_timeline(image, platform::kPitHz * 300, 112, platform::kPitHz * 3, timeline), "");
  const std::vector<std::string> problems = tools::check_show_timeline(timeline);
  for (const std::string& p : problems) ADD_FAILURE() << p;
}

// What the song is made of, read from the file: the sample kinds, loops,
// envelopes and effects that it is meant to use, so that none drops out
// unnoticed.
TEST(DefaultData, ModuleUsesTheSampleKindsEnvelopesAndEffectsItIsMadeOf) {
  namespace off = player::header_offset;
  namespace effect = tools::effect;
  std::vector<std::uint8_t> image;
  std::string error;
  ASSERT_TRUE(tools::read_file((data_dir() / "vrede.mxm").string(), image, error)) << error;
  // The header fields are read below by plain offsets, so the file must at least hold a whole
  // header.
  ASSERT_GE(image.size(), player::kHeaderBytes);
  const std::uint8_t* file = image.data();
  const std::uint8_t flags = file[off::flags];
  EXPECT_TRUE(flags & player::kFlagLinear);
  EXPECT_TRUE(flags & player::kFlagDeltaCoded);
  EXPECT_GE(player::read_u32(file + off::channel_count), 8u);
  EXPECT_GT(player::read_u32(file + off::sample8_bytes), 0u);
  EXPECT_GT(player::read_u32(file + off::sample16_words), 0u);

  const std::uint32_t instruments = player::read_u32(file + off::instrument_count);
  EXPECT_GE(instruments, 8u);
  std::set<std::uint8_t> voice_modes;
  bool fadeout = false, autovib = false, vol_sustain = false, vol_loop = false, pan_sustain = false, pan_loop = false;
  // A sustain or loop end point only acts before the end point: at the end the envelope holds for good.
  auto reaches = [](const player::MxmEnvelope& e, std::uint8_t point) { return point < e.end(); };
  for (std::uint32_t i = 0; i < instruments; ++i) {
    // The table holds one 4-byte offset per instrument, counted from the start of the file: that
    // of instrument 3 stands 12 bytes into the table.
    const std::uint32_t at = player::read_u32(file + off::instrument_table + 4 * i);
    ASSERT_LE(at + player::kInstrumentHeaderBytes, image.size());
    const player::MxmInstrument in{file + at};
    for (std::uint32_t s = 0; s < in.sample_count(); ++s) voice_modes.insert(in.sample(s).voice_mode());
    // The flags gather over all instruments: one that uses a feature is enough, and each feature
    // may come from a different one.
    fadeout = fadeout || in.fadeout() > 0;
    autovib = autovib || in.autovib_depth() > 0;
    const player::MxmEnvelope v = in.volume_envelope(), p = in.panning_envelope();
    vol_sustain = vol_sustain || reaches(v, v.sustain());
    // A loop must also span something. With the envelope's end at 5, a loop from 2 to 4 counts;
    // one from 2 to 5 does not, as 5 < 5 fails, nor does one from 3 to 3.
    vol_loop = vol_loop || (reaches(v, v.loop_end()) && v.loop_start() < v.loop_end());
    pan_sustain = pan_sustain || reaches(p, p.sustain());
    pan_loop = pan_loop || (reaches(p, p.loop_end()) && p.loop_start() < p.loop_end());
  }
  // The set is searched for whole mode values, not single bits: a 16-bit sample with a
  // bidirectional loop is 0x04 + 0x08 + 0x10 = 0x1C and satisfies only the last of the four
  // checks.
  constexpr std::uint8_t k16 = 0x04, kLoop = 0x08, kBidi = 0x10;
  EXPECT_TRUE(voice_modes.count(0) || voice_modes.count(kLoop)) << "8-bit samples";
  EXPECT_TRUE(voice_modes.count(k16) || voice_modes.count(k16 | kLoop)) << "16-bit samples";
  EXPECT_TRUE(voice_modes.count(kLoop) || voice_modes.count(k16 | kLoop)) << "a forward loop";
  EXPECT_TRUE(voice_modes.count(kLoop | kBidi) || voice_modes.count(k16 | kLoop | kBidi)) << "a bidirectional loop";
  EXPECT_TRUE(fadeout);
  EXPECT_TRUE(autovib);
  EXPECT_TRUE(vol_sustain);
  EXPECT_TRUE(vol_loop);
  EXPECT_TRUE(pan_sustain);
  EXPECT_TRUE(pan_loop);

  // The effects of the patterns that the order list plays.
  std::set<std::uint8_t> effects;
  const std::uint32_t orders = player::read_u32(file + off::song_length);
  for (std::uint32_t k = 0; k < orders; ++k) {
    // Two steps: the order list gives a pattern number in one byte, and the pattern table turns it
    // into a 4-byte file offset. A pattern played twice is walked twice, which changes nothing in
    // a set.
    std::size_t q = player::read_u32(file + off::pattern_table + 4 * file[off::order_table + k]);
    const std::uint32_t rows = player::read_u32(file + q);
    q += 4;
    for (std::uint32_t r = 0; r < rows; ++r) {
      // A row is a run of entries closed by a zero byte, so an empty row is that one byte. After
      // its flag byte an entry holds only the parts flagged, in this order: note 2 bytes, volume
      // 1, effect 2 (number, then parameter). With all three it takes 1 + 2 + 1 + 2 = 6 bytes.
      while (file[q] != 0) {
        const std::uint8_t f = file[q++];
        if (f & player::kEntryNote) q += 2;
        if (f & player::kEntryVolume) ++q;
        if (f & player::kEntryEffect) {
          effects.insert(file[q]);
          q += 2;
        }
        // Checked after each entry, because the loop's condition reads file[q] next.
        ASSERT_LT(q, image.size());
      }
      ++q;
    }
  }
  // Where a line lists several effects, any one of them will do.
  const std::pair<const char*, std::vector<std::uint8_t>> used[] = {
      {"arpeggio", {effect::arpeggio}},
      {"portamento", {effect::porta_up, effect::porta_down, effect::tone_porta}},
      {"vibrato", {effect::vibrato}},
      {"tremolo", {effect::tremolo}},
      {"volume slide", {effect::volume_slide}},
      {"pattern loop", {effect::pattern_loop}},
      {"pattern break or jump", {effect::pattern_break, effect::position_jump}},
      {"note delay", {effect::note_delay}},
      {"retrigger", {effect::retrigger, effect::multi_retrigger}},
      {"sample offset", {effect::sample_offset}},
      {"sync", {effect::set_sync}},
  };
  for (const auto& [what, any_of] : used)
    EXPECT_TRUE(std::any_of(any_of.begin(), any_of.end(), [&](std::uint8_t e) { return effects.count(e) > 0; }))
        << what;
}

// The scene script's waits compare for equality: a value that passes while a
// step is still fading is waited for until the song comes round again. Run on
// the default data, the show reaches its closing within the last fade after
// the music's end value, on the song's first pass.
TEST(DefaultData, TheShowMeetsEveryWaitOnTheSongsFirstPass) {
  std::vector<std::uint8_t> image;
  std::string error;
  ASSERT_TRUE(tools::read_file((data_dir() / "vrede.mxm").string(), image, error)) << error;
  tools::SyncTimeline timeline;
  ASSERT_EQ(tools::record_sync_timeline(image, platform::kPitHz * 300, 112, platform::kPitHz * 3, timeline), "");
  const auto end_value = std::find_if(timeline.changes.begin(), timeline.changes.end(),
                                      [](const tools::SyncChange& c) { return c.value == 112; });
  ASSERT_NE(end_value, timeline.changes.end()) << "the music never sets its end value";
  const platform::Counts end = end_value->time;
  // 1.2 s; 64 retraces at the VGA's 70 Hz take about 0.91 s of it. The product comes before the
  // division, since 6 / 5 alone would be 1 in whole numbers.
  const platform::Counts last_fade = platform::kPitHz * 6 / 5;  // 64 retraces and the switch to text mode

  platform::Machine machine(no_card_reading_data());
  player::player_reset_state();
  platform::Counts closing = platform::kNever;
  machine.vga().set_frame_sink([&](const platform::Frame& frame) {
    // Text mode also counts as the closing only after the first second, which leaves out a text
    // screen at the start. Once set, the time is kept, so later text frames do not move it.
    if (frame.mode == 3 && closing == platform::kNever && frame.time > platform::kPitHz) closing = frame.time;
  });
  // One second more than the test allows: a closing that is slightly late still gets a time, and
  // the failure can print it.
  machine.set_deadline(end + last_fade + platform::kPitHz);
  // Being stopped at the deadline is an expected end here; what counts is whether the frame sink
  // has noted a closing by then.
  try {
    machine.run(demo::program_main);
  } catch (const platform::MachineStopped&) {
  }
  ASSERT_NE(closing, platform::kNever) << "the show was still waiting for a sync value at "
                                       << platform::clock_text(machine.now(), 2);
  EXPECT_GE(closing, end);
  EXPECT_LE(closing, end + last_fade) << "the closing began at " << platform::clock_text(closing, 2);
}

// A timeline that serves the show, in seconds, and the faults the check must
// name when one thing about it is broken.
tools::SyncTimeline good_timeline() {
  // Listed by time, not by value: 96 to 99 come before 80. Some cases below address entries by
  // position, so keep the order: entries 1 and 2 are the values 2 and 3, entry 28 is 64.
  const std::pair<int, double> changes[] = {
      {1, 4},     {2, 8},     {3, 10},    {4, 12},    {5, 14},    {6, 16},    {7, 18},    {8, 20},
      {9, 22},    {10, 23},   {11, 24},   {12, 25},   {13, 26},   {16, 27},   {17, 28},   {18, 29},
      {19, 30},   {20, 31},   {32, 32},   {33, 33},   {34, 34},   {35, 35},   {36, 36},   {37, 37},
      {48, 38},   {49, 39},   {50, 40},   {51, 41},   {64, 42},   {96, 43},   {97, 44},   {98, 45},
      {99, 46},   {80, 47},   {112, 130},
  };
  tools::SyncTimeline t;
  for (const auto& [value, seconds] : changes)
    t.changes.push_back({static_cast<std::uint8_t>(value), static_cast<platform::Counts>(seconds * platform::kPitHz)});
  t.recorded = platform::kPitHz * 133;
  return t;
}

// Moves the change without sorting the list again, so a time beyond a neighbour's also breaks the
// order.
void set_time(tools::SyncTimeline& t, std::uint8_t value, double seconds) {
  for (auto& c : t.changes)
    if (c.value == value) c.time = static_cast<platform::Counts>(seconds * platform::kPitHz);
}
void remove_value(tools::SyncTimeline& t, std::uint8_t value) {
  std::erase_if(t.changes, [value](const tools::SyncChange& c) { return c.value == value; });
}

TEST(ShowTimelineCheck, NamesTheRuleEachBrokenTimelineBreaks) {
  // The undamaged timeline must pass first; otherwise a complaint below could not be put down to
  // the damage.
  EXPECT_TRUE(tools::check_show_timeline(good_timeline()).empty());
  struct Case {
    const char* what;
    void (*damage)(tools::SyncTimeline&);
    const char* message_part;
  };
  // Each damage is small and aimed at one rule. Sync 7 at 16.8 s leaves 0.8 s after 6; 34 at 34.99
  // s holds 0.01 s until 35, less than a retrace of about 0.014 s; the wrap at 130.5 s falls 0.5 s
  // after the end value. For loop C, entry 28 becomes 112 and the rest is cut off, so neither 96
  // to 99 nor 80 follows.
  const Case cases[] = {
      {"sync 1 before the logo is in", [](tools::SyncTimeline& t) { set_time(t, 1, 1.0); }, "faded in"},
      {"sync 7 too soon after the fade of 6", [](tools::SyncTimeline& t) { set_time(t, 7, 16.8); }, "for its fade"},
      {"3 before 2", [](tools::SyncTimeline& t) { std::swap(t.changes[1].value, t.changes[2].value); }, "in order"},
      {"loop A never flips to 11", [](tools::SyncTimeline& t) { remove_value(t, 11); }, "never gets sync 11"},
      {"a value held for one retrace", [](tools::SyncTimeline& t) { set_time(t, 34, 34.99); }, "holds only"},
      {"loop C never comes", [](tools::SyncTimeline& t) { t.changes[28].value = 112; t.changes.resize(29); },
       "loop C needs"},
      {"the end value gone before loop C looks",
       [](tools::SyncTimeline& t) { t.changes.push_back({80, static_cast<platform::Counts>(130.01 * platform::kPitHz)}); },
       "too short to end loop C"},
      {"the song starts over during the last fade",
       [](tools::SyncTimeline& t) { t.wrap_time = platform::kPitHz * 1305 / 10; }, "starts over"},
      {"a show of one minute", [](tools::SyncTimeline& t) { set_time(t, 112, 60); }, "should last"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tools::SyncTimeline t = good_timeline();
    c.damage(t);
    const std::vector<std::string> problems = tools::check_show_timeline(t);
    ASSERT_FALSE(problems.empty());
    bool named = false;
    // One fault may break several rules, so the expected message may stand anywhere in the list.
    for (const std::string& p : problems) named = named || p.find(c.message_part) != std::string::npos;
    EXPECT_TRUE(named) << problems.front();
  }
}

}  // namespace

namespace {

// The tracker-line helper the song is written with.
TEST(ComposeTrack, WritesNotesHoldsSlidesAndKeyOffs) {
  namespace effect = tools::effect;
  tools::Pattern p{8};
  const tools::Track t{.channel = 3, .instrument = 2, .transpose = 12, .hold_effect = effect::vibrato,
                       .hold_param = 0x62, .slide_param = 0x18};
  // Seven tokens from row 1 on fill rows 1 to 7 of the pattern's 0 to 7. The transpose of 12 makes
  // C-4 a C-5, and the dot leaves its row without a cell.
  EXPECT_EQ(tools::put_track(p, 1, t, "C-4:40 - - ~E-4 - ^ ."), 7u);
  auto cell = [&](std::uint32_t row) -> const tools::Cell* {
    for (const tools::Cell& c : p.rows[row])
      if (c.channel == 3) return &c;
    return nullptr;
  };
  ASSERT_TRUE(cell(1));
  EXPECT_EQ(cell(1)->note, tools::note("C-5"));
  EXPECT_EQ(cell(1)->instrument, 2);
  EXPECT_EQ(cell(1)->volume, tools::volcol::set(40));
  EXPECT_EQ(cell(2)->effect, effect::vibrato);  // the first hold carries the parameter,
  EXPECT_EQ(cell(2)->param, 0x62);
  EXPECT_EQ(cell(3)->param, 0);                 // the next keeps the effect's memory
  EXPECT_EQ(cell(4)->note, tools::note("E-5"));  // a slide: no instrument, so no re-key
  EXPECT_EQ(cell(4)->instrument, 0);
  EXPECT_EQ(cell(4)->effect, effect::tone_porta);
  EXPECT_EQ(cell(4)->param, 0x18);
  // A hold after a slide carries on the slide, not the track's own hold effect, and again with
  // parameter 0.
  EXPECT_EQ(cell(5)->effect, effect::tone_porta);
  EXPECT_EQ(cell(5)->param, 0);
  // The transpose leaves a key-off alone.
  EXPECT_EQ(cell(6)->note, tools::kKeyOff);
  EXPECT_EQ(cell(7), nullptr);
  EXPECT_EQ(cell(0), nullptr);
  // The refusals come last, as they use the same pattern: whatever a failed call leaves in it
  // cannot disturb the checks above.
  EXPECT_THROW(tools::put_track(p, 0, t, "H-4"), tools::MxmBuildError);
  EXPECT_THROW(tools::put_track(p, 0, t, "C-4:4x"), tools::MxmBuildError);
  EXPECT_THROW(tools::put_track(p, 0, t, "B-7"), tools::MxmBuildError);  // an octave up leaves the range
  EXPECT_THROW(tools::put_track(p, 6, t, "^ ^ ^"), tools::MxmBuildError);  // past the last row
}

// The generator's own command line: help is help, and an option is never
// taken for the folder to write into.
TEST(DataGenerator, HelpAndOptionsWriteNothing) {
  const test_support::TempFolder folder("vrede-datagen-cli");
  const fs::path& scratch = folder.path();
  // Run from inside the empty folder, so that an option mistaken for a relative folder name, such
  // as one called -o, would show up there.
  const std::string in_scratch = "cd " + scratch.string() + " && " + tool_process::program("vrede-datagen");
  EXPECT_EQ(tool_process::run_shell(in_scratch + " --help").status, 0);
  EXPECT_EQ(tool_process::run_shell(in_scratch + " -o 2>/dev/null").status, 2);
  EXPECT_EQ(tool_process::run_shell(in_scratch + " 2>/dev/null").status, 2);
  // One look after all three runs covers them together.
  EXPECT_TRUE(fs::is_empty(scratch));
}

}  // namespace
