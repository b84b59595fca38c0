#pragma once
// A module played without a card for as long as it takes to tell whether the
// scene script gets to its end with it, and the show's timeline from that:
// until the script ends, or until the song has repeated itself whole with
// the script still waiting.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/cli.h"
#include "platform/clock.h"
#include "tools/analysis/show_timeline.h"

namespace tools {

// The most music a recording plays: a song whose repetition has not been
// seen whole by then (a module made to take longer, such as one of millions
// of empty rows) leaves the timeline undecided. Songs coming round after
// hours are decided (44 hours of music take about a second).
constexpr platform::Counts kLongestRecording = 100ull * 3600 * platform::kPitHz;

// An empty string, or why the player refuses the module.
std::string record_show(const std::vector<std::uint8_t>& image, tools::ShowTimeline& timeline,
                        tools::SyncRecording& recording);

// For vrede: whether the show in `data_dir` can never end, with the time a
// run gives up on it and the message. Nothing when it ends, or when its
// module cannot be read or played (the show itself then says why).
std::optional<host::EndlessShow> endless_show(const std::filesystem::path& data_dir);

}  // namespace tools
