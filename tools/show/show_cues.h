#pragma once
// A show folder's cues for the cue editor: read from the sync values its
// module sets, and written back as the module with other cues and a cue
// file with each cue's time and scene (as make-show --cues builds it).
#include <filesystem>
#include <string>
#include <vector>

#include "host/cue_editing.h"

namespace tools {

// The cues of `dir`'s vrede.mxm in the order the song plays them, and the
// rows of the song's first play. An empty string, or what is wrong.
std::string read_show_cues(const std::filesystem::path& dir, host::ShowCues& cues);

// Takes the module's sync values out, places `cues` instead, and writes
// vrede.mxm and cues.txt (each whole, under a temporary name first).
// Nothing is written when a cue has no place or when the show would then
// wait for ever; the message says why.
std::string write_show_cues(const std::filesystem::path& dir, const std::vector<host::ShowCue>& cues,
                            std::string& written);

}  // namespace tools
