// The cue editor's keys on a song of known rows: C moves the next scene
// change to the row playing at the moment, B the last one a row earlier,
// neither onto a row that holds another cue, and neither before the music
// has started or past its first play.
#include <gtest/gtest.h>

#include "host/cue_editor.h"

namespace {

using host::CueEditor;
using host::ShowCue;
constexpr platform::Counts kSecond = platform::kPitHz;

// Two orders of 4 rows, a row every second; the song starts 10 s into the run.
host::ShowCues song() {
  host::ShowCues c;
  for (std::uint32_t o = 0; o < 2; ++o)
    for (std::uint32_t r = 0; r < 4; ++r) c.rows.push_back({o, r, (o * 4 + r) * kSecond});
  c.cues = {{0, 1, 1}, {1, 0, 2}, {1, 2, 3}};
  return c;
}

// What a write was given, for the stand-in of the tools' writer.
std::vector<ShowCue> g_written;
std::string write_cues(const std::filesystem::path& dir, const std::vector<ShowCue>& cues, std::string& said) {
  if (cues.size() > 3) return "refused";
  g_written = cues;
  said = "wrote " + (dir / "cues.txt").string();
  return {};
}
const host::CueFiles kFiles{nullptr, write_cues};

TEST(CueEditor, CSetsTheNextSceneChangeToTheRowPlayingNow) {
  CueEditor editor("show", song(), kFiles);
  EXPECT_EQ(editor.set_next(12 * kSecond), "the music has not started yet");
  EXPECT_FALSE(editor.changed());
  editor.song_started(11 * kSecond, 0, 1);  // seen first at its second row
  EXPECT_EQ(editor.next_text(10 * kSecond), "next cue 1 at 0:11.0 (0:1)");

  // At 12.5 s (row 0:2) the next change is cue 2 (at 1:0, 14 s): it comes to 0:2.
  EXPECT_EQ(editor.set_next(12 * kSecond + kSecond / 2), "set cue 2 at 0:12.0 (0:2)");
  EXPECT_EQ(editor.cues()[1], (ShowCue{0, 2, 2}));
  EXPECT_TRUE(editor.changed());
  EXPECT_EQ(editor.next_text(12 * kSecond + kSecond / 2), "next cue 3 at 0:16.0 (1:2)");
  // Again in the same row: the next one, cue 3, cannot join it there.
  EXPECT_EQ(editor.set_next(12 * kSecond + kSecond * 3 / 4), "this row holds a cue already");
  // Later, on row 1:1: cue 3 comes a row earlier than it was.
  EXPECT_EQ(editor.set_next(15 * kSecond + 1), "set cue 3 at 0:15.0 (1:1)");
  EXPECT_EQ(editor.set_next(16 * kSecond), "no scene change after this moment");
  // Past the first play (it ends at 18 s): nothing to place there.
  EXPECT_EQ(editor.set_next(18 * kSecond + 1), "past the song's first play: no cue can go here");
  EXPECT_EQ(editor.cues(), (std::vector<ShowCue>{{0, 1, 1}, {0, 2, 2}, {1, 1, 3}}));
  std::string said;
  ASSERT_TRUE(editor.save(said)) << said;
  EXPECT_EQ(said, "wrote show/cues.txt");
  EXPECT_EQ(g_written, editor.cues());
  EXPECT_FALSE(editor.changed());
}

TEST(CueEditor, BMovesTheLastSceneChangeOneRowEarlierButNotOntoAnother) {
  CueEditor editor("show", song(), kFiles);
  editor.song_started(10 * kSecond, 0, 0);
  EXPECT_EQ(editor.back_one_row(10 * kSecond), "no scene change before this moment");
  // At 14.5 s the last change is cue 2 (1:0): to 0:3, the row before,
  // which crosses into the order before.
  EXPECT_EQ(editor.back_one_row(14 * kSecond + kSecond / 2), "moved cue 2 at 0:13.0 (0:3)");
  EXPECT_EQ(editor.back_one_row(14 * kSecond + kSecond / 2), "moved cue 2 at 0:12.0 (0:2)");
  // Cue 1 is on 0:1: cue 2 cannot go there.
  EXPECT_EQ(editor.back_one_row(14 * kSecond + kSecond / 2), "the row before holds a cue already");
  EXPECT_EQ(editor.back_one_row(11 * kSecond), "moved cue 1 at 0:10.0 (0:0)");
  EXPECT_EQ(editor.back_one_row(11 * kSecond), "the cue is on the song's first row");
  EXPECT_EQ(editor.cues(), (std::vector<ShowCue>{{0, 0, 1}, {0, 2, 2}, {1, 2, 3}}));
}

}  // namespace
