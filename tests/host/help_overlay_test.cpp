// The window's key list over the picture, read back glyph by glyph: the
// player's keys, and in the cue editor its own keys too, every line whole on
// both screens the show has (the 320 x 200 graphics screen and the 720 x 400
// text screen).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/help_overlay.h"
#include "tests/host/host_fixture.h"
#include "tests/host/overlay_text.h"

namespace host_test {
namespace {

class HelpOverlay : public HostTest {};

TEST_F(HelpOverlay, ListsThePlayerKeysAndInTheCueEditorItsOwnAllWithinTheScreen) {
  const std::string cue_line = "C, B, S      cue here / back / save";
  for (const auto& [width, height] : {std::pair{320, 200}, std::pair{720, 400}})
    for (const bool cue_keys : {false, true}) {
      SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height) + (cue_keys ? ", cue editor" : ""));
      host::RgbImage image{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 3, 150)};
      draw_help_overlay(image, font(), cue_keys);
      std::vector<std::string> rows = overlay_text(image, font());
      while (!rows.empty() && rows.back().empty()) rows.pop_back();
      ASSERT_GE(rows.size(), 3u);
      EXPECT_EQ(rows.front(), "Player keys");
      EXPECT_NE(std::find(rows.begin(), rows.end(), "H, F1        this list"), rows.end());
      if (cue_keys) {
        EXPECT_EQ(rows.back(), cue_line);
      } else {
        EXPECT_EQ(rows.back(), "Ctrl+C       quit");
        EXPECT_EQ(std::find(rows.begin(), rows.end(), cue_line), rows.end());
      }
    }
}

}  // namespace
}  // namespace host_test
