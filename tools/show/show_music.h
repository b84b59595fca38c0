#pragma once
// The music of a show: the user's song as an MXM module whose sync values
// drive the scene script to its end, from a cue file, from the song's own
// sync effects, or placed by the builder.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tools/analysis/show_timeline.h"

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

}  // namespace tools
