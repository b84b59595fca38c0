#pragma once
// Whether a show folder will play right, and when: its files, the size rule
// of the one picture buffer, the palettes the pictures are shown in, and the
// show's timeline from the music.
#include <filesystem>
#include <string>
#include <vector>

#include "tools/analysis/show_timeline.h"

namespace tools {

struct ShowCheck {
  std::vector<std::string> problems;  // each stops the show (a file it cannot read, a wait without end)
  std::vector<std::string> warnings;  // pictures shown in colours that are not theirs
  std::vector<std::string> report;    // the lines to print, problems and warnings among them
  bool timeline_known = false;
  tools::ShowTimeline timeline;
  bool plays_to_end() const { return problems.empty(); }
};

ShowCheck check_show_folder(const std::filesystem::path& dir);

}  // namespace tools
