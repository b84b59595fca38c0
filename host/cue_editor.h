#pragma once
// The cue editor's work, without the window: the show's cues (the sync
// values that start its scenes, at song positions) moved to the moment a
// key is pressed, and written back into the show folder. The window tells
// it where the song's first row started in the run, so that a moment of the
// run is a row of the song; it hands over the keys and shows its line in
// the title.
//
//   C  the next scene change (the first cue after the moment) to the row
//      playing now
//   B  the last scene change (the latest cue by the moment) one row earlier
//   S  the cues written: the show's module rebuilt with them, and cues.txt
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/cue_editing.h"

namespace host {

class CueEditor {
 public:
  CueEditor(std::filesystem::path dir, ShowCues cues, const CueFiles& files);

  // The song started in the run at emulated time `t`, with its row `order`:`row`.
  void song_started(platform::Counts t, std::uint32_t order, std::uint32_t row);

  // C and B at emulated time `now`: what happened, in words for the title.
  std::string set_next(platform::Counts now);
  std::string back_one_row(platform::Counts now);

  // "next cue 13 at 1:10.2 (4:16)" or what stands in the way.
  std::string next_text(platform::Counts now) const;
  const std::vector<ShowCue>& cues() const { return cues_; }
  bool changed() const { return changed_; }
  // Writes the cues into the show folder: true, or false with what is
  // wrong; either way `said` is the line that tells it.
  bool save(std::string& said);

 private:
  // Indices into rows_: the row playing at `now`, a cue's row.
  std::optional<std::size_t> row_at(platform::Counts now) const;
  std::optional<std::size_t> row_of(const ShowCue& cue) const;
  // When a cue's row starts in the run (its first start in the song's first play).
  std::optional<platform::Counts> time_of(const ShowCue& cue) const;
  // The first cue whose row starts after `now`, and the last one by `now`.
  std::optional<std::size_t> next_cue(platform::Counts now) const;
  std::optional<std::size_t> last_cue(platform::Counts now) const;
  // Whether another cue than `except` is at that row.
  bool row_taken(std::size_t row, std::size_t except) const;
  std::string describe(const ShowCue& cue) const;

  std::filesystem::path dir_;
  CueFiles files_;
  std::vector<ShowCue> cues_;
  std::vector<SongRow> rows_;
  std::optional<platform::Counts> song_start_;
  bool changed_ = false;
};

}  // namespace host
