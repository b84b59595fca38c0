// The show's timeline from the scene script itself, run against a recording
// of sync values: the scenes it names, the end, the wait that never ends,
// and the player's state left as it was for the show that follows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/player.h"
#include "tools/analysis/show_timeline.h"

namespace {

using platform::Counts;
using platform::kPitHz;

// The values in turn, one a second from 2 s on; the song comes round twice
// at the end.
tools::SyncRecording every_second(const std::vector<std::uint8_t>& values) {
  tools::SyncRecording r;
  Counts t = 0;
  for (std::uint8_t v : values) r.changes.push_back({v, t += 2 * Counts{kPitHz}});
  r.recorded = t + 10 * Counts{kPitHz};
  r.loops = {t + 4 * Counts{kPitHz}, t + 8 * Counts{kPitHz}};
  return r;
}

TEST(ShowTimeline, TheScriptItselfNamesItsScenesAndLeavesThePlayerAsItWas) {
  player::player_reset_state();
  player::player_state.sync_value = 77;
  player::player_state.gus_port = 0x240;

  const tools::ShowTimeline ends = tools::show_timeline(every_second({1, 2, 3, 4, 5, 6, 7, 8, 9, 13, 16, 64, 80, 112}));
  std::vector<std::string> what;
  for (const tools::SceneStart& s : ends.scenes) what.push_back(s.what);
  EXPECT_EQ(what, (std::vector<std::string>{"vasklogo.pcx fades in", "vasklogo.pcx fades out", "dance1.pcx",
                                            "dance2.pcx", "dance3.pcx", "dance1.pcx", "dance1.pcx fades out",
                                            "the red flash", "ojoj.pcx", "spring.pcx in the colours of ojoj.pcx",
                                            "vasko1.pcx in the colours of ojoj.pcx", "vasko.pcx",
                                            "the last fade-out, then the closing text"}));
  ASSERT_TRUE(ends.end);
  EXPECT_GT(*ends.end, ends.scenes.back().time);
  EXPECT_EQ(ends.scenes[1].sync, 1);

  // Loop B waits for 64 or more, which never comes.
  const tools::ShowTimeline waits = tools::show_timeline(every_second({1, 2, 3, 4, 5, 6, 7, 8, 9, 13, 16}));
  ASSERT_TRUE(waits.stall);
  EXPECT_EQ(waits.stall->value, 64);
  EXPECT_TRUE(waits.stall->or_more);
  EXPECT_FALSE(waits.stall->set_at);
  EXPECT_FALSE(waits.end);

  EXPECT_EQ(player::player_state.sync_value, 77);
  EXPECT_EQ(player::player_state.gus_port, 0x240);
}

}  // namespace
