#pragma once
// make-show: a complete show folder (the music as vrede.mxm and the 25
// pictures) from any pictures a user has and a song.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tools {

struct MakeShowOptions {
  std::filesystem::path out_dir;
  std::filesystem::path music;                    // .mxm (or .xm)
  std::filesystem::path pictures;                 // a folder of PNG and JPEG files
  std::optional<std::filesystem::path> map_file;  // lines "SLOT FILE"
  std::optional<std::filesystem::path> cues_file;
  bool dither = true;
  bool reprise_in_own_colours = false;  // the last scene's palette shared with the pictures it shows again
};

// Which file goes to which slot, in slot order.
struct SlotAssignment {
  std::string slot;                 // "vasko.pcx"
  std::filesystem::path source;     // the user's picture
};

// The pictures of `dir` in file-name order, or as `map_file` names them.
// Throws a message naming the file and what is wrong.
std::vector<SlotAssignment> assign_pictures(const std::filesystem::path& dir,
                                            const std::optional<std::filesystem::path>& map_file);

// Builds the show; `say` gets one line per step of the work. Throws a
// message naming the file and what is wrong; nothing is left behind then.
void make_show(const MakeShowOptions& options, const std::function<void(const std::string&)>& say);

}  // namespace tools
