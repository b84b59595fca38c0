// `make-show` and `check`: a show folder of one's own from pictures and a
// song, and whether a show folder will play right.
#include <cstdio>
#include <string>

#include "host/stop_signal.h"
#include "platform/clock_text.h"
#include "tools/analysis/show_timeline.h"
#include "tools/show/background_colour.h"
#include "tools/show/show_builder.h"
#include "tools/show/show_check.h"
#include "tools/show/show_slots.h"
#include "tools/vrede-tool/commands.h"

namespace tools {

std::string show_slot_table() {
  std::string text;
  int n = 1;
  for (const ShowSlot& s : show_slots()) {
    char line[64];
    std::snprintf(line, sizeof line, "  %2d %-13s ", n++, s.file.c_str());
    text += line + s.role + "\n";
  }
  return text;
}

void run_make_show(const MakeShowArgs& a) {
  // A stop signal ends the build between steps, and the half-made folder
  // goes with it.
  host::watch_stop_signals(nullptr);
  MakeShowOptions o;
  o.out_dir = a.out_dir;
  o.music = a.music;
  o.pictures = a.pictures;
  if (!a.map_file.empty()) o.map_file = a.map_file;
  if (!a.cues_file.empty()) o.cues_file = a.cues_file;
  o.dither = !a.no_dither;
  o.reprise_in_own_colours = !a.reprise_effect;
  o.background = parse_background_colour(a.background).value_or(kBlack);
  make_show(o, [](const std::string& line) { std::fprintf(stderr, "make-show: %s\n", line.c_str()); });
  std::printf("%s: a show of 25 pictures and its music; play it with: vrede --data %s\n", a.out_dir.c_str(),
              a.out_dir.c_str());
  finish_standard_output();
}

int run_check(const CheckArgs& a) {
  const ShowCheck result = check_show_folder(a.dir);
  for (const std::string& line : result.report) std::printf("%s\n", line.c_str());
  if (result.plays_to_end())
    std::printf("%s: the show plays to its end, after %s\n", a.dir.c_str(),
                platform::clock_text(*result.timeline.end, 1).c_str());
  else
    std::printf("%s: the show will not play to its end (%zu problem%s)\n", a.dir.c_str(), result.problems.size(),
                result.problems.size() == 1 ? "" : "s");
  finish_standard_output();
  return result.plays_to_end() ? 0 : 1;
}

}  // namespace tools
