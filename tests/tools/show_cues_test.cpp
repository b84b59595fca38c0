// A show folder's cues read from its module and written back moved: the
// module sets the values where the cues now say, cues.txt lists them with
// their times, a folder make-show made still knows the cue file as its own,
// and cues with which the show would wait for ever change nothing.
#include <gtest/gtest.h>

#include "tests/support/tool_process.h"
#include "tests/tools/show_folder_fixture.h"
#include "tools/show/show_cues.h"
#include "tools/show/show_folder_writer.h"

namespace show_test {
namespace {

namespace fs = std::filesystem;

class ShowCuesFiles : public ShowFolderTest {};

TEST_F(ShowCuesFiles, CuesMovedAreWrittenIntoTheModuleAndTheCueFileWithTheirTimes) {
  const fs::path show = copy_default_data("show");
  host::ShowCues cues;
  ASSERT_EQ(tools::read_show_cues(show, cues), "");
  ASSERT_GE(cues.cues.size(), 20u);
  EXPECT_EQ(cues.cues.front().value, 1);  // in the order the song plays them
  EXPECT_EQ(cues.cues.back().value, 112);
  ASSERT_FALSE(cues.rows.empty());
  for (std::size_t i = 1; i < cues.rows.size(); ++i) ASSERT_GT(cues.rows[i].time, cues.rows[i - 1].time);

  // The first cue a row earlier.
  std::size_t row = 0;
  while (!(cues.rows[row].order == cues.cues[0].order && cues.rows[row].row == cues.cues[0].row)) ++row;
  ASSERT_GT(row, 0u);
  std::vector<host::ShowCue> moved = cues.cues;
  moved[0].order = cues.rows[row - 1].order;
  moved[0].row = cues.rows[row - 1].row;
  std::string written;
  ASSERT_EQ(tools::write_show_cues(show, moved, written), "");
  EXPECT_NE(written.find("with " + std::to_string(moved.size()) + " cues; the show lasts "), std::string::npos)
      << written;

  host::ShowCues back;
  ASSERT_EQ(tools::read_show_cues(show, back), "");
  EXPECT_EQ(back.cues, moved);
  const std::vector<std::uint8_t> text = read_bytes(show / "cues.txt");
  const std::string cue_file(text.begin(), text.end());
  const std::string first_line = std::to_string(moved[0].order) + ":" + std::to_string(moved[0].row) + " 1";
  EXPECT_NE(cue_file.find("\n" + first_line + " "), std::string::npos) << cue_file;
  // The module plays to its end with them.
  const auto check = tool_process::run_shell(tool_process::program("vrede-tool") + " check " + show.string() + " 2>&1");
  EXPECT_EQ(check.status, 0) << check.out;
}

TEST_F(ShowCuesFiles, CuesWithWhichTheShowWouldWaitForEverChangeNothing) {
  const fs::path show = copy_default_data("show");
  host::ShowCues cues;
  ASSERT_EQ(tools::read_show_cues(show, cues), "");
  const std::vector<std::uint8_t> module = read_bytes(show / "vrede.mxm");
  std::vector<host::ShowCue> without_last(cues.cues.begin(), cues.cues.end() - 1);
  std::string written;
  const std::string error = tools::write_show_cues(show, without_last, written);
  EXPECT_NE(error.find("with these cues the show waits for sync 112"), std::string::npos) << error;
  EXPECT_NE(error.find("nothing was written"), std::string::npos) << error;
  EXPECT_EQ(read_bytes(show / "vrede.mxm"), module);
  EXPECT_FALSE(fs::exists(show / "cues.txt"));
}

TEST_F(ShowCuesFiles, AFolderMakeShowMadeKeepsTheCueFileAsItsOwn) {
  const fs::path show = path("made");
  {
    tools::PendingFolder folder(show, {"vrede.mxm", "cues.txt"});
    folder.write("vrede.mxm", read_bytes(tool_process::default_data_dir() / "vrede.mxm"));
    folder.commit();
  }
  host::ShowCues cues;
  ASSERT_EQ(tools::read_show_cues(show, cues), "");
  std::string written;
  ASSERT_EQ(tools::write_show_cues(show, cues.cues, written), "");
  const std::vector<std::uint8_t> marker = read_bytes(show / tools::kMadeMarkerFile);
  EXPECT_NE(std::string(marker.begin(), marker.end()).find("\ncues.txt\n"), std::string::npos);
}

}  // namespace
}  // namespace show_test
