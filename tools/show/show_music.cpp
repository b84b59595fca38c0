/*
 * Turns a song into the module that drives a show, and makes sure the show ends. The song is read
 * or imported with the cues of a given file in it, then played through to record its timeline and
 * sync changes. What happens next depends on where the sync values come from: the cue file, the
 * song itself, or, when there are none, a plan laid over the song's first play. In that last case
 * the module is changed and has to be played through again. Failures are thrown with the name of
 * the file at fault, and notes for the user go through `say`.
 */
#include "tools/show/show_music.h"

#include <stdexcept>

#include "demo/scene_pictures.h"
#include "platform/clock_text.h"
#include "tools/analysis/file_bytes.h"
#include "tools/analysis/show_recording.h"
#include "tools/show/sync_placement.h"
#include "tools/tracker/song_import.h"
#include "tools/tracker/sync_cues.h"

namespace tools {

namespace fs = std::filesystem;

namespace {

// Turns read_file's error text into an exception, the way failures are reported throughout this
// code.
std::vector<std::uint8_t> read_whole(const fs::path& path) {
  std::vector<std::uint8_t> bytes;
  std::string error;
  if (!read_file(path.string(), bytes, error)) throw std::runtime_error(error);
  return bytes;
}

std::vector<tracker::Cue> read_cues(const fs::path& path, std::string& text) {
  const std::vector<std::uint8_t> bytes = read_whole(path);
  // The text is kept byte for byte, so the show carries the cue file as the user wrote it and not
  // a version rebuilt from the parsed cues.
  text.assign(bytes.begin(), bytes.end());
  const tracker::CueParse parse =
      tracker::parse_cues(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (!parse.error.empty()) throw std::runtime_error(path.string() + ": " + parse.error);
  // An empty list has to be refused here, because module_of takes it to mean that no cues were
  // given and would leave the song's own values in place.
  if (parse.cues.empty()) throw std::runtime_error(path.string() + ": holds no cue (lines ORDER:ROW VALUE)");
  return parse.cues;
}

tools::ShowTimeline timeline_of(const fs::path& song, const std::vector<std::uint8_t>& module,
                                tools::SyncRecording& recording) {
  tools::ShowTimeline timeline;
  const std::string error = record_show(module, timeline, recording);
  if (!error.empty()) throw std::runtime_error(song.string() + ": " + error);
  return timeline;
}

// The show must end: otherwise say where it stays and what to do.
void require_end(const fs::path& where, const tools::ShowTimeline& timeline, const std::string& source,
                 const std::string& remedy) {
  // Once this returns, `timeline.end` holds a value, and the callers dereference it without a
  // further test.
  if (timeline.end) return;
  const std::string why = timeline.stall ? tools::stall_message(*timeline.stall)
                                         : std::string("has not ended after 100 hours of music, in which its song never repeated itself");
  throw std::runtime_error(where.string() + ": with " + source + ", the show " + why + "; " + remedy);
}

// The song as an MXM module, with the user's cues placed when there are any.
std::vector<std::uint8_t> module_of(const fs::path& song, const std::optional<fs::path>& cues_file,
                                    const std::vector<tracker::Cue>& cues,
                                    const std::function<void(const std::string&)>& say) {
  const std::vector<std::uint8_t> bytes = read_whole(song);
  // The length is tested first, so a file shorter than four bytes is not read past its end; it
  // goes to the importer like any other song that is not an MXM.
  const bool is_module = bytes.size() >= 4 && bytes[0] == 'M' && bytes[1] == 'X' && bytes[2] == 'M' && bytes[3] == 0;
  if (!is_module) {
    // What an MXM cannot hold is dropped or clipped and said, and samples
    // too big for the card are made smaller: a show from any song.
    const tracker::ImportResult r = tracker::import_song(bytes, {.lossy = true, .fit = true}, cues);
    // `cues_file` is dereferenced only when the error lies in the cues, which presumes that a cue
    // file was given.
    if (!r.ok()) throw std::runtime_error((r.in_cues ? cues_file->string() : song.string()) + ": " + r.error);
    for (const std::string& line : r.losses) say("note: " + song.filename().string() + ": " + line);
    for (const std::string& line : r.fitted) say("note: " + song.filename().string() + ": made to fit the card: " + line);
    for (const std::string& line : r.missing) say("note: " + song.filename().string() + ": cut short: " + line);
    for (const std::string& line : r.adjusted) say("note: " + song.filename().string() + ": " + line);
    return r.mxm;
  }
  // With no cues an MXM passes through unchanged, and its own sync values stay for
  // prepare_show_music to find in the recording.
  if (cues.empty()) return bytes;
  const tracker::CuePlaceResult r = tracker::place_cues_in_mxm(bytes, cues);
  if (!r.error.empty()) throw std::runtime_error((r.in_cues ? cues_file->string() : song.string()) + ": " + r.error);
  return r.mxm;
}

// The scene each placed value starts, for the cue file's comments.
std::string scene_of(std::uint8_t value, const tools::ShowTimeline& timeline) {
  // The first scene listed with this value gives the words, should several start on it.
  for (const SceneStart& s : timeline.scenes)
    if (s.sync == value) return s.what;
  // This value ends a loop, so it is named here when no scene in the timeline starts on it.
  if (value == demo::kLoopAEnd) return "the spring pictures end";
  return {};
}

}  // namespace

std::string timed_cue_text(const std::string& heading, const std::vector<tracker::Cue>& cues,
                           const tools::ShowTimeline& timeline, const std::vector<platform::Counts>& times) {
  std::string text = heading;
  for (std::size_t i = 0; i < cues.size(); ++i) {
    std::string line = std::to_string(cues[i].order) + ":" + std::to_string(cues[i].row) + " " +
                       std::to_string(cues[i].value);
    // Pads to 12 columns so that the comments line up: "3:16 40" has 7 characters and gets 5
    // spaces. The max keeps a longer line from being cut.
    line.resize(std::max<std::size_t>(line.size(), 12), ' ');
    const std::string what = scene_of(cues[i].value, timeline);
    // at() throws when `times` is shorter than `cues`, so the caller must pass one time for each
    // cue, in the same order.
    text += line + "# " + platform::clock_text(times.at(i), 1) + (what.empty() ? "" : " " + what) + "\n";
  }
  return text;
}

ShowMusic prepare_show_music(const fs::path& song, const std::optional<fs::path>& cues_file,
                             const std::function<void(const std::string&)>& say) {
  ShowMusic music;
  const std::vector<tracker::Cue> cues = cues_file ? read_cues(*cues_file, music.cues) : std::vector<tracker::Cue>{};
  music.module = module_of(song, cues_file, cues, say);

  tools::SyncRecording recording;
  music.timeline = timeline_of(song, music.module, recording);
  // Tested before the recording, since cues placed from the file can show up there as changes too
  // and would be taken for the song's own.
  if (cues_file) {
    require_end(*cues_file, music.timeline, "these cues", "fix the cues, or leave --cues out to have them placed");
    say("the cues of " + cues_file->filename().string() + " drive the show; it lasts " +
        platform::clock_text(*music.timeline.end, 1));
    return music;
  }
  // A single recorded change is enough for the song to count as having its own values; nothing is
  // added to them, and `music.cues` stays empty.
  if (!recording.changes.empty()) {
    require_end(song, music.timeline, "its own sync values",
                "give --cues CUES.txt to set them, or remove them from the song to have them placed");
    say("the song's own sync values drive the show; it lasts " + platform::clock_text(*music.timeline.end, 1));
    return music;
  }

  // No sync values: place them over the song's first play.
  std::vector<RowStart> rows;
  platform::Counts play = 0;
  if (std::string e = song_rows(music.module, rows, play); !e.empty()) throw std::runtime_error(song.string() + ": " + e);
  std::vector<RowStart> at;
  try {
    // The errors thrown in here do not name the song, so they are caught and thrown again with its
    // path in front.
    at = rows_for(plan_syncs(play), rows);
  } catch (const std::runtime_error& e) {
    throw std::runtime_error(song.string() + ": " + e.what());
  }
  // The same plan as the one given to rows_for, needed again for its values: at[i] is the row
  // found for targets[i], so both lists must keep the same order.
  const std::vector<SyncTarget> targets = plan_syncs(play);
  std::vector<tracker::Cue> placed;
  for (std::size_t i = 0; i < at.size(); ++i) placed.push_back({at[i].order, at[i].row, targets[i].value, 0});
  const tracker::CuePlaceResult r = tracker::place_cues_in_mxm(music.module, placed);
  if (!r.error.empty()) throw std::runtime_error(song.string() + ": the sync values cannot be placed: " + r.error);
  music.module = r.mxm;
  // The first timeline was taken before any value was placed, so the module is played again; the
  // check for an end and the scene names below depend on the new one.
  music.timeline = timeline_of(song, music.module, recording);
  require_end(song, music.timeline, "the sync values placed over it",
              "give --cues CUES.txt to say where they go");
  std::vector<platform::Counts> times;
  // The times come from the chosen rows themselves, in the order of `placed`, so no lookup by
  // order and row is needed.
  for (const RowStart& r : at) times.push_back(r.time);
  music.cues = timed_cue_text("# Sync cues placed over " + song.filename().string() +
                                  " by make-show: ORDER:ROW VALUE, one line each.\n"
                                  "# Edit them and build again with --cues and this file.\n",
                              placed, music.timeline, times);
  // Two lengths are told: `play` is the song's first play, and `timeline.end` is where the show
  // ends, which need not be the same.
  say("the song sets no sync values; " + std::to_string(placed.size()) + " placed over its first play of " +
      platform::clock_text(play, 1) + " (written as " + kShowCuesFile + "); the show lasts " +
      platform::clock_text(*music.timeline.end, 1));
  return music;
}

}  // namespace tools
