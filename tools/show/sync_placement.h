#pragma once
// Placing the scene script's sync values over a song that has none: the
// values in the order the script waits for them, each scene an equal share
// of the song's first play, the fades and loop ends the time they need.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/clock.h"

namespace tools {

struct SyncTarget {
  std::uint8_t value;
  platform::Counts time;  // after player_start
};

// Where a song's rows begin, in the order they are first played.
struct RowStart {
  std::uint32_t order, row;
  platform::Counts time;
};

// The values and the times they should come at, for a song whose first play
// lasts `play`. Throws a message when the song is too short for a show.
std::vector<SyncTarget> plan_syncs(platform::Counts play);

// The shortest first play plan_syncs takes.
platform::Counts shortest_song();

// Each target on the first row that starts at or after its time (and after
// the previous target's row). Throws when the rows run out.
std::vector<RowStart> rows_for(const std::vector<SyncTarget>& targets, const std::vector<RowStart>& rows);

// The song's rows through its first play, from a player run of the module.
// An empty string, or why the player refuses it.
std::string song_rows(const std::vector<std::uint8_t>& image, std::vector<RowStart>& rows, platform::Counts& play);

}  // namespace tools
