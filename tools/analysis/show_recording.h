#pragma once
// A module played without a card for as long as it takes to tell whether the
// scene script gets to its end with it, and the show's timeline from that.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/cli.h"
#include "tools/analysis/show_timeline.h"

namespace tools {

// The longest a recording plays before the timeline is left undecided.
constexpr platform::Counts kLongestRecording = 3600ull * platform::kPitHz;

// An empty string, or why the player refuses the module.
std::string record_show(const std::vector<std::uint8_t>& image, tools::ShowTimeline& timeline,
                        tools::SyncRecording& recording);

// For vrede: whether the show in `data_dir` can never end, with the time a
// run gives up on it and the message. Nothing when it ends, or when its
// module cannot be read or played (the show itself then says why).
std::optional<host::EndlessShow> endless_show(const std::filesystem::path& data_dir);

}  // namespace tools
