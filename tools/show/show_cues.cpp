/*
 * Reads the sync cues out of a show folder's module, and puts an edited set back in their place.
 * Both directions load the module afresh and use the rows of the song's first play to turn an
 * order and row into a time. Writing works in memory first: the old values come out, the new ones
 * go in, and the module is built and played through, so that a show without an end is refused
 * before the disk is touched. Failures come back as text, and an empty string means success.
 */
#include "tools/show/show_cues.h"

#include <algorithm>
#include <fstream>
#include <map>

#include "host/files/pending_file.h"
#include "platform/clock_text.h"
#include "tools/analysis/file_bytes.h"
#include "tools/analysis/show_recording.h"
#include "tools/show/show_folder_writer.h"
#include "tools/show/show_music.h"
#include "tools/show/show_slots.h"
#include "tools/show/sync_placement.h"
#include "tools/tracker/mxm_to_module.h"
#include "tools/tracker/sync_cues.h"

namespace tools {

namespace fs = std::filesystem;

namespace {

// The module of the folder, read whole and as a module to change.
std::string read_module(const fs::path& dir, std::vector<std::uint8_t>& bytes, std::optional<tools::Module>& module) {
  const fs::path file = dir / kShowMusicFile;
  std::string error;
  if (!read_file(file.string(), bytes, error)) return error;
  tracker::MxmReadResult read = tracker::mxm_to_module(bytes);
  if (!read.module) return file.string() + ": " + read.error;
  // `module` is filled only on this path, so a caller may dereference it once the returned string
  // is empty.
  module = std::move(read.module);
  return {};
}

// When each position first starts in the song's first play.
std::map<std::pair<std::uint32_t, std::uint32_t>, platform::Counts> first_starts(const std::vector<RowStart>& rows) {
  std::map<std::pair<std::uint32_t, std::uint32_t>, platform::Counts> at;
  // emplace leaves an entry that is there already, so a row met twice keeps the time listed first:
  // with 2:0 at 10 s and again at 40 s, 10 s stays.
  for (const RowStart& r : rows) at.emplace(std::make_pair(r.order, r.row), r.time);
  return at;
}

// A folder make-show made lists the files it made; the cue file joins them,
// so that a later make-show may replace it.
void mark_made(const fs::path& dir, const std::string& name) {
  const fs::path marker = dir / kMadeMarkerFile;
  std::ifstream in(marker);
  // Without a marker the folder is not make-show's, and none is started here: PendingFolder would
  // take a marked folder as its own.
  if (!in) return;
  std::string line;
  while (std::getline(in, line))
    if (line == name) return;
  in.close();
  // Appending relies on the last line ending in a newline, as marker_text writes it; otherwise two
  // names would run together.
  std::ofstream(marker, std::ios::app) << name << "\n";
}

}  // namespace

std::string read_show_cues(const fs::path& dir, host::ShowCues& out) {
  std::vector<std::uint8_t> bytes;
  std::optional<tools::Module> module;
  if (std::string error = read_module(dir, bytes, module); !error.empty()) return error;
  std::vector<RowStart> rows;
  platform::Counts play = 0;
  if (std::string error = song_rows(bytes, rows, play); !error.empty())
    return (dir / kShowMusicFile).string() + ": " + error;
  const auto starts = first_starts(rows);
  std::vector<tracker::Cue> cues = tracker::module_cues(*module);
  // In the order the song plays them; a cue past the first play last.
  auto time_of = [&](const tracker::Cue& c) {
    auto found = starts.find({c.order, c.row});
    return found == starts.end() ? ~platform::Counts{0} : found->second;
  };
  // Cues past the first play all share one key; the stable sort keeps them in the order
  // module_cues gave.
  std::stable_sort(cues.begin(), cues.end(),
                   [&](const tracker::Cue& a, const tracker::Cue& b) { return time_of(a) < time_of(b); });
  // Cleared only after every read has succeeded, so an error leaves the caller's cues as they
  // were.
  out = {};
  for (const tracker::Cue& c : cues) out.cues.push_back({c.order, c.row, c.value});
  for (const RowStart& r : rows) out.rows.push_back({r.order, r.row, r.time});
  return {};
}

std::string write_show_cues(const fs::path& dir, const std::vector<host::ShowCue>& cues, std::string& written) {
  std::vector<std::uint8_t> bytes;
  std::optional<tools::Module> module;
  if (std::string error = read_module(dir, bytes, module); !error.empty()) return error;
  std::vector<tracker::Cue> placed;
  for (const host::ShowCue& c : cues) placed.push_back({c.order, c.row, c.value, 0});
  // The old values must go first: one whose row is not in the new list would otherwise stay and
  // still drive the show.
  tracker::remove_syncs(*module);
  if (std::string why = tracker::place_cues(*module, placed); !why.empty()) return "the cues cannot be placed: " + why;
  std::vector<std::uint8_t> mxm;
  try {
    mxm = module->build();
  } catch (const tools::MxmBuildError& e) {
    return (dir / kShowMusicFile).string() + ": cannot be written again: " + e.what();
  }
  ShowTimeline timeline;
  SyncRecording recording;
  // Played from the built bytes rather than from `module`, so the timeline is that of the very
  // file to be written.
  if (std::string error = record_show(mxm, timeline, recording); !error.empty()) return error;
  if (!timeline.end)
    return "with these cues the show " +
           (timeline.stall ? stall_message(*timeline.stall) : std::string("has not ended after 100 hours of music, in which its song never repeated itself")) +
           "; nothing was written";
  std::vector<RowStart> rows;
  platform::Counts play = 0;
  if (std::string error = song_rows(mxm, rows, play); !error.empty()) return error;
  const auto starts = first_starts(rows);
  std::vector<platform::Counts> times;
  for (const tracker::Cue& c : placed) {
    auto found = starts.find({c.order, c.row});
    // A cue outside the first play gets the length of that play as its time, because
    // timed_cue_text needs one time for each cue.
    times.push_back(found == starts.end() ? play : found->second);
  }
  const std::string text = timed_cue_text(
      "# Sync cues of this show, placed by ear with vrede --edit-cues: ORDER:ROW VALUE, one line each.\n"
      "# Edit them and build again with make-show --cues and this file, or place them by ear again.\n",
      placed, timeline, times);
  std::string error;
  // The module goes first; if it cannot be written, the cue file is not touched.
  if (!host::write_complete_file(dir / kShowMusicFile, mxm, error) ||
      !host::write_complete_file(dir / kShowCuesFile, std::vector<std::uint8_t>(text.begin(), text.end()), error))
    return error;
  mark_made(dir, kShowCuesFile);
  written = "wrote " + (dir / kShowCuesFile).string() + " and " + (dir / kShowMusicFile).string() +
            " with " + std::to_string(cues.size()) + " cues; the show lasts " + platform::clock_text(*timeline.end, 1);
  return {};
}

}  // namespace tools
