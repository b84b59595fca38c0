// The show's picture slots from the scene script itself, run with a sync
// value that rises through every value: the order it first shows its
// pictures, the palette each is first shown in and the one it comes back
// in, and what the script does with each, in words.
#include <gtest/gtest.h>

#include "player/player.h"
#include "tools/show/show_slots.h"

namespace {

TEST(ShowSlots, TheScriptRunGivesEachPictureItsPlaceItsPalettesAndItsRole) {
  player::player_reset_state();
  player::player_state.sync_value = 77;
  const std::vector<tools::ShowSlot>& slots = tools::show_slots();
  EXPECT_EQ(player::player_state.sync_value, 77);
  ASSERT_EQ(slots.size(), 25u);
  const struct {
    std::size_t slot;
    const char* file;
    const char* palette_of;
    const char* reprise_of;
    const char* role;
  } cases[] = {
      {0, "vasklogo.pcx", "vasklogo.pcx", "", "the logo: fades in at the start and out at sync 1, in its own colours"},
      {1, "dance1.pcx", "dance1.pcx", "", "shown at sync 2 and again at sync 5, then fades out, in its own colours"},
      {3, "dance3.pcx", "dance3.pcx", "", "shown at sync 4, in its own colours"},
      {4, "ojoj.pcx", "ojoj.pcx", "",
       "shown after the red flash, at sync 8; its colours are those of the picture loops"},
      {8, "spring4.pcx", "ojoj.pcx", "vasko.pcx",
       "the spring pictures (loop A) at sync 12, in the colours of ojoj.pcx; comes back in the last scene at sync "
       "99, in the colours of vasko.pcx"},
      {14, "elit1.pcx", "ojoj.pcx", "", "the picture sequence (loop B) at sync 32, in the colours of ojoj.pcx"},
      {24, "vasko.pcx", "vasko.pcx", "", "the last scene (loop C) at sync 80, in its own colours"},
  };
  for (const auto& c : cases) {
    const tools::ShowSlot& s = slots[c.slot];
    EXPECT_EQ(s.file, c.file) << c.slot;
    EXPECT_EQ(s.dos_name, std::string("data\\") + c.file) << c.slot;
    EXPECT_EQ(s.palette_of, c.palette_of) << c.slot;
    EXPECT_EQ(s.reprise_of, c.reprise_of) << c.slot;
    EXPECT_EQ(s.role, c.role) << c.slot;
  }
  EXPECT_EQ(&tools::size_slot(), &slots[24]);
  EXPECT_EQ(tools::find_show_slot("ELIT1.PCX"), &slots[14]);
}

}  // namespace
