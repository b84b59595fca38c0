#pragma once
// What the window's cue editor (vrede --edit-cues SHOWDIR) works on: the
// show folder's cues, the sync values its music sets at song positions,
// and where the song's rows fall in time. Reading them and writing them
// back (the module rebuilt) is the tools' work, handed in by the program.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/clock.h"

namespace host {

// A sync value at a song position (order and row as a tracker shows them).
struct ShowCue {
  std::uint32_t order = 0, row = 0;
  std::uint8_t value = 0;
  bool operator==(const ShowCue&) const = default;
};

// A row of the song's first play, with its start from the song's start.
struct SongRow {
  std::uint32_t order = 0, row = 0;
  platform::Counts time = 0;
};

struct ShowCues {
  std::vector<ShowCue> cues;  // in the order they come
  std::vector<SongRow> rows;  // every row of the first play, in time order
};

struct CueFiles {
  // The folder's cues and rows; an empty string, or what is wrong.
  std::string (*read)(const std::filesystem::path& dir, ShowCues& cues) = nullptr;
  // The folder's module with exactly `cues` as its sync values, and its
  // cues.txt listing them with their times: an empty string and a line
  // saying what was written, or what is wrong (nothing is written then).
  std::string (*write)(const std::filesystem::path& dir, const std::vector<ShowCue>& cues,
                       std::string& written) = nullptr;
};

}  // namespace host
