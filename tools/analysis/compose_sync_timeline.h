#pragma once
// The show's clock is the music: its scene script waits for sync values that
// the module sets. These functions play a module through the player (no
// card, the player's own tick arithmetic) and record when its sync value
// changes, then check that timeline against what the scene script needs.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/clock.h"

namespace tools {

struct SyncChange {
  std::uint8_t value;
  platform::Counts time;  // PIT counts after player_start
};

struct SyncTimeline {
  std::vector<SyncChange> changes;
  // When the song first went back to an earlier order (its restart), or
  // kNever within the recorded time.
  platform::Counts wrap_time = platform::kNever;
  platform::Counts recorded = 0;  // how long was played
};

// Plays `image` for at most `length` counts, stopping `after_last` counts
// after the sync value first reaches `last_value`. An empty string, or the
// player's refusal.
std::string record_sync_timeline(const std::vector<std::uint8_t>& image, platform::Counts length,
                                 std::uint8_t last_value, platform::Counts after_last, SyncTimeline& out);

// The rules the scene script sets, as counts; the defaults are the show's.
struct ShowTimingRules {
  platform::Counts first_sync_after = platform::kPitHz * 12 / 10;  // the logo must have faded in
  platform::Counts after_fade = platform::kPitHz * 3 / 2;          // after a sync whose step fades
  platform::Counts min_hold = platform::kPitHz / 5;                // any value, so a poll sees it
  platform::Counts shortest_show = platform::kPitHz * 120;
  platform::Counts longest_show = platform::kPitHz * 180;
  platform::Counts tail_after_end = platform::kPitHz * 6 / 5;      // music left for the last fade
};

// Every broken rule as one message; empty when the timeline serves the show.
std::vector<std::string> check_show_timeline(const SyncTimeline& timeline, const ShowTimingRules& rules = {});

}  // namespace tools
