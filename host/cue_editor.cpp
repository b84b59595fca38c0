/*
 * Moves a show's cues along the rows of its song while it plays, and writes them back through
 * CueFiles. A cue has a time only once song_started has fixed song_start_, from which row times
 * are counted. set_next and back_one_row pick a cue by the current moment, change its position in
 * cues_ and mark changed_, which a successful save clears.
 */
#include "host/cue_editor.h"

#include <algorithm>

#include "platform/clock_text.h"

namespace host {

CueEditor::CueEditor(std::filesystem::path dir, ShowCues cues, const CueFiles& files)
    : dir_(std::move(dir)), files_(files), cues_(std::move(cues.cues)), rows_(std::move(cues.rows)) {}

void CueEditor::song_started(platform::Counts t, std::uint32_t order, std::uint32_t row) {
  for (const SongRow& r : rows_)
    if (r.order == order && r.row == row) {
      // Works from any known row, not just the first: a row with time 500 heard at 1500 puts the
      // start at 1000. A position not in rows_ leaves the start as it was.
      song_start_ = t >= r.time ? t - r.time : 0;
      return;
    }
}

bool CueEditor::save(std::string& said) {
  const std::string error = files_.write(dir_, cues_, said);
  if (!error.empty()) {
    said = error;
    return false;
  }
  changed_ = false;
  return true;
}

std::optional<std::size_t> CueEditor::row_at(platform::Counts now) const {
  if (!song_start_ || rows_.empty() || now < *song_start_) return std::nullopt;
  const platform::Counts t = now - *song_start_;
  // Past the first play's last row by more than a row's length: the song
  // has come round, and its positions are those of the first play again.
  const platform::Counts last_length = rows_.size() > 1 ? rows_.back().time - rows_[rows_.size() - 2].time : 0;
  // With the last two rows at 800 and 900, the last row is taken to end at 1000, and later moments
  // have no row.
  if (t >= rows_.back().time + last_length) return std::nullopt;
  auto after = std::upper_bound(rows_.begin(), rows_.end(), t,
                                [](platform::Counts v, const SongRow& r) { return v < r.time; });
  // The row before the first later one is playing: with rows at 0, 100 and 200, t = 150 gives
  // index 1. The first row's time must not exceed t.
  return static_cast<std::size_t>(after - rows_.begin()) - 1;
}

std::optional<std::size_t> CueEditor::row_of(const ShowCue& cue) const {
  for (std::size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].order == cue.order && rows_[i].row == cue.row) return i;
  return std::nullopt;
}

std::optional<platform::Counts> CueEditor::time_of(const ShowCue& cue) const {
  const auto row = row_of(cue);
  if (!row || !song_start_) return std::nullopt;
  return *song_start_ + rows_[*row].time;
}

// Takes the first match in list order, so cues_ must stay in time order; cues without a known row
// are passed over.
std::optional<std::size_t> CueEditor::next_cue(platform::Counts now) const {
  for (std::size_t i = 0; i < cues_.size(); ++i) {
    const auto t = time_of(cues_[i]);
    if (t && *t > now) return i;
  }
  return std::nullopt;
}

std::optional<std::size_t> CueEditor::last_cue(platform::Counts now) const {
  std::optional<std::size_t> last;
  for (std::size_t i = 0; i < cues_.size(); ++i) {
    const auto t = time_of(cues_[i]);
    if (t && *t <= now) last = i;
  }
  return last;
}

bool CueEditor::row_taken(std::size_t row, std::size_t except) const {
  for (std::size_t i = 0; i < cues_.size(); ++i)
    if (i != except && cues_[i].order == rows_[row].order && cues_[i].row == rows_[row].row) return true;
  return false;
}

std::string CueEditor::describe(const ShowCue& cue) const {
  const auto t = time_of(cue);
  return "cue " + std::to_string(cue.value) + (t ? " at " + platform::clock_text(*t, 1) : std::string()) + " (" +
         std::to_string(cue.order) + ":" + std::to_string(cue.row) + ")";
}

// The cue lands on the start of the row now playing, so it is no longer ahead, and another call
// places the one after it.
std::string CueEditor::set_next(platform::Counts now) {
  const auto row = row_at(now);
  if (!row) return song_start_ ? "past the song's first play: no cue can go here" : "the music has not started yet";
  const auto next = next_cue(now);
  if (!next) return "no scene change after this moment";
  if (row_taken(*row, *next)) return "this row holds a cue already";
  cues_[*next].order = rows_[*row].order;
  cues_[*next].row = rows_[*row].row;
  changed_ = true;
  return "set " + describe(cues_[*next]);
}

std::string CueEditor::back_one_row(platform::Counts now) {
  const auto last = last_cue(now);
  if (!last) return "no scene change before this moment";
  const auto row = row_of(cues_[*last]);
  if (!row || *row == 0) return "the cue is on the song's first row";
  // Refusing a taken row also keeps a cue from passing its neighbour, which preserves the order of
  // cues_.
  if (row_taken(*row - 1, *last)) return "the row before holds a cue already";
  cues_[*last].order = rows_[*row - 1].order;
  cues_[*last].row = rows_[*row - 1].row;
  changed_ = true;
  return "moved " + describe(cues_[*last]);
}

std::string CueEditor::next_text(platform::Counts now) const {
  if (!song_start_) return "the music has not started";
  const auto next = next_cue(now);
  return next ? "next " + describe(cues_[*next]) : "no cue ahead";
}

}  // namespace host
