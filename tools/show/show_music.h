#pragma once
// The music of a show: the user's song as an MXM module whose sync values
// drive the scene script to its end, from a cue file, from the song's own
// sync effects, or placed by the builder.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "tools/analysis/show_timeline.h"
#include "tools/tracker/sync_cues.h"

namespace tools {

// The cue file a show folder keeps: the one given, or the one the builder
// wrote when it placed the values.
inline constexpr const char* kShowCuesFile = "cues.txt";

struct ShowMusic {
  std::vector<std::uint8_t> module;  // the MXM file
  std::string cues;                  // the cue file given or placed, or empty
  tools::ShowTimeline timeline;       // a show that ends
};

// Throws a message naming the file and what is wrong, also when the show
// would not end with the song's sync values.
ShowMusic prepare_show_music(const std::filesystem::path& song, const std::optional<std::filesystem::path>& cues,
                             const std::function<void(const std::string&)>& say);

// A cue file of `cues` after `heading`: one line each, with its time in
// the song (`times`, one for each) and the scene its value starts.
std::string timed_cue_text(const std::string& heading, const std::vector<tracker::Cue>& cues,
                           const tools::ShowTimeline& timeline, const std::vector<platform::Counts>& times);

}  // namespace tools
