// Cue files: reading them, and placing their sync values into a module.
#include <gtest/gtest.h>

#include "tests/tracker/xm_fixture.h"
#include "tools/tracker/mxm_to_module.h"
#include "tools/tracker/sync_cues.h"

namespace {

namespace effect = tools::effect;

// The text mixes what a hand-written file may hold: a line of spaces and a tab, a tab as
// separator, a comment after a cue, a CR LF ending and a last line without a newline.
TEST(CueFile, ReadsCuesSkippingCommentsAndBlankLines) {
  const tracker::CueParse p = tracker::parse_cues(
      "# the logo\n"
      "0:0 1\n"
      "\n"
      "   \t\n"
      "2:32\t200   # the first dance\r\n"
      "10:63 255");
  ASSERT_EQ(p.error, "");
  ASSERT_EQ(p.cues.size(), 3u);
  // The expected cues carry no line number while the parsed ones do, so this comparison holds only
  // because equality of cues leaves the line out.
  EXPECT_EQ(p.cues[0], (tracker::Cue{0, 0, 1}));
  EXPECT_EQ(p.cues[1], (tracker::Cue{2, 32, 200}));
  // Skipped lines count too: the second cue stands on the fifth line of the text.
  EXPECT_EQ(p.cues[1].line, 5u);
  EXPECT_EQ(p.cues[2], (tracker::Cue{10, 63, 255}));
  // Writing the cues back gives one normal form: a single space, no comments, a newline after the
  // last cue.
  EXPECT_EQ(tracker::format_cues(p.cues), "0:0 1\n2:32 200\n10:63 255\n");
}

// Covers the value just above the range, a sign, a hexadecimal order, too few and too many fields,
// and an order too large for 32 bits, which must be refused and not wrapped. The case with two
// empty lines shows that they are counted in the number.
TEST(CueFile, ABadLineIsNamedByItsNumber) {
  const std::pair<const char*, const char*> cases[] = {
      {"0:0 1\n3:4 256\n", "line 2: the value \"256\" is not 0..255"},
      {"3 4\n", "line 1: \"3\" is not ORDER:ROW (two decimal numbers)"},
      {"0x1:2 3\n", "line 1: \"0x1:2\" is not ORDER:ROW (two decimal numbers)"},
      {"1:2 -3\n", "line 1: the value \"-3\" is not 0..255"},
      {"\n\n1:2\n", "line 3: a cue is ORDER:ROW VALUE, not \"1:2\""},
      {"1:2 3 4\n", "line 1: a cue is ORDER:ROW VALUE, not \"1:2 3 4\""},
      {"99999999999:0 1\n", "line 1: \"99999999999:0\" is not ORDER:ROW (two decimal numbers)"},
  };
  for (const auto& [text, error] : cases) {
    const tracker::CueParse p = tracker::parse_cues(text);
    EXPECT_EQ(p.error, error) << text;
    EXPECT_TRUE(p.cues.empty());
  }
}

// Three channels; the pattern of order 0 (also played at order 2) has
// channel 0's effect cell taken on row 1 and every effect cell on row 3.
tools::Module cue_module() {
  tools::Module m;
  m.channels = 3;
  m.instruments.push_back(tools::Instrument::single(tools::Sample::square8(32, 16)));
  tools::Pattern p{8};
  // Takes channel 0's effect cell on row 1, while the next cell leaves channel 1 with a note and a
  // free effect: a cue for this row has to pass over one and join the other.
  p.put(1, {.channel = 0, .note = tools::note("C-4"), .instrument = 1, .effect = effect::vibrato, .param = 0x44});
  p.put(1, {.channel = 1, .note = tools::note("E-4"), .instrument = 1});
  for (std::uint8_t c = 0; c < 3; ++c) p.put(3, {.channel = c, .effect = effect::volume_slide, .param = 1});
  // Row 5 already sets sync value 7, for the tests of a repeated and of a conflicting cue.
  p.put(5, {.channel = 2, .effect = effect::S, .param = 7});
  m.patterns = {p, tools::Pattern{4}};
  m.orders = {0, 1, 0};
  return m;
}

// Rows list only the cells that were put there, so a channel without one gives nullptr. The
// pointer leads into `m` and must be fetched again after cues are placed. An order or row out of
// range throws.
const tools::Cell* at(const tools::Module& m, unsigned order, unsigned row, unsigned channel) {
  for (const tools::Cell& c : m.patterns.at(m.orders.at(order)).rows.at(row))
    if (c.channel == channel) return &c;
  return nullptr;
}

TEST(CuePlacing, ACueGoesIntoTheFirstFreeEffectCell) {
  tools::Module m = cue_module();
  ASSERT_EQ(tracker::place_cues(m, {{1, 0, 9}, {1, 2, 10}}), "");
  EXPECT_EQ(at(m, 1, 0, 0)->effect, effect::S);
  EXPECT_EQ(at(m, 1, 0, 0)->param, 9);
  EXPECT_EQ(at(m, 1, 2, 0)->param, 10);

  // Row 1 of pattern 0: channel 0 has a vibrato, channel 1 a note without an
  // effect, which keeps its note and gets the cue.
  m = cue_module();
  // Orders 0 and 2 both play pattern 0. Giving the two the same cue lets it go into the shared
  // pattern without a copy.
  ASSERT_EQ(tracker::place_cues(m, {{0, 1, 3}, {2, 1, 3}}), "");
  const tools::Cell* c = at(m, 0, 1, 1);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->note, tools::note("E-4"));
  EXPECT_EQ(c->effect, effect::S);
  EXPECT_EQ(c->param, 3);
  EXPECT_EQ(at(m, 0, 1, 0)->effect, effect::vibrato);
  EXPECT_EQ(m.orders[0], m.orders[2]);  // both orders got the same cue: still one pattern
}

// Writing into the shared pattern would sound the cue at order 0 as well. So order 2 moves to a
// new third pattern, and order 0 still has nothing on row 0. The listing goes order by order,
// which is why the sync on row 5 appears twice.
TEST(CuePlacing, ACueForOneOfTheOrdersSharingAPatternGetsItACopy) {
  tools::Module m = cue_module();
  ASSERT_EQ(tracker::place_cues(m, {{2, 0, 42}}), "");
  EXPECT_NE(m.orders[0], m.orders[2]);
  EXPECT_EQ(m.patterns.size(), 3u);
  EXPECT_EQ(at(m, 0, 0, 0), nullptr);
  EXPECT_EQ(at(m, 2, 0, 0)->param, 42);
  EXPECT_EQ(at(m, 2, 1, 0)->effect, effect::vibrato);  // the rest of the pattern as it was
  EXPECT_EQ(tracker::module_cues(m), (std::vector<tracker::Cue>{{0, 5, 7}, {2, 0, 42}, {2, 5, 7}}));
}

// Each bad cue follows a good one, so a placer that wrote cues as it checked them would leave the
// good one behind. The fourth number of a cue is its line in the cue file, which the messages
// quote. Row 4 is the first one past the four rows of pattern 1.
TEST(CuePlacing, RefusesCuesThatDoNotFitAndChangesNothing) {
  const std::pair<tracker::Cue, const char*> cases[] = {
      {{3, 0, 1, 4}, "line 4: order 3 is beyond the song, whose orders are 0 to 2"},
      {{1, 4, 1, 2}, "line 2: order 1 row 4: pattern 1 has rows 0 to 3"},
      {{0, 3, 1, 7}, "line 7: order 0 row 3: no channel has a free effect cell on this row for sync value 1"},
      {{2, 5, 8, 1}, "line 1: order 2 row 5 already sets sync value 7 (channel 2)"},
  };
  for (const auto& [cue, error] : cases) {
    tools::Module m = cue_module();
    EXPECT_EQ(tracker::place_cues(m, {{1, 0, 5, 1}, cue}), error);
    EXPECT_EQ(at(m, 1, 0, 0), nullptr);  // the first cue was not placed either
  }
  // Two values for the same row conflict even though neither is in the module yet; the message
  // names both lines.
  tools::Module m = cue_module();
  EXPECT_EQ(tracker::place_cues(m, {{1, 0, 5, 1}, {1, 0, 6, 2}}),
            "line 2: order 1 row 0 has a cue for sync value 5 already (line 1)");
}

// The cue for order 2 is given twice, which is no conflict as the value is the same. Comparing the
// built bytes also catches a needless pattern copy or an added cell.
TEST(CuePlacing, ACueThatTheRowSetsAlreadyChangesNothing) {
  tools::Module m = cue_module();
  const std::vector<std::uint8_t> before = m.build();
  ASSERT_EQ(tracker::place_cues(m, {{0, 5, 7}, {2, 5, 7}, {2, 5, 7}}), "");
  EXPECT_EQ(m.build(), before);
}

TEST(CuePlacing, WorksOnAnXmImportAndOnAnMxm) {
  tracker::XmSong s = xm_test::song(2, 8);
  // The vibrato takes channel 0's effect cell on row 4, so the cue has to go to another channel.
  xm_test::cell(s, 0, 4, 0) = {.note = 49, .instrument = 1, .effect = 4, .param = 0x11};
  const std::vector<std::uint8_t> mxm = xm_test::imported(s, {}, {{0, 4, 77}});
  const std::vector<xm_test::Tick> t = xm_test::play(mxm, 15);
  // Ticks are counted from 0 and a row lasts 3 of them, so row 4 begins at tick 4 x 3 = 12 and
  // tick 11 is the last of row 3.
  EXPECT_EQ(t[11].sync, 0);
  EXPECT_EQ(t[12].sync, 77);  // row 4 at speed 3

  const tracker::ImportResult refused = xm_test::import(s, {}, {{0, 8, 1, 3}});
  EXPECT_FALSE(refused.ok());
  // Tells a fault in the cues from one in the song, so that a caller can name the right file.
  EXPECT_TRUE(refused.in_cues);
  EXPECT_EQ(refused.error, "line 3: order 0 row 8: pattern 0 has rows 0 to 7");

  const tracker::CuePlaceResult again = tracker::place_cues_in_mxm(mxm, {{0, 6, 78}});
  ASSERT_EQ(again.error, "");
  // The earlier cue survives a second placing.
  EXPECT_EQ(tracker::module_cues(*tracker::mxm_to_module(again.mxm).module),
            (std::vector<tracker::Cue>{{0, 4, 77}, {0, 6, 78}}));
  // Bytes that are no module give an error even when there are no cues to place.
  EXPECT_FALSE(tracker::place_cues_in_mxm(std::vector<std::uint8_t>{'M', 'X'}, {}).error.empty());
}

}  // namespace
