#pragma once
// make-show: a complete show folder (the music as vrede.mxm and the 25
// pictures) from any pictures a user has and a song.
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tools/show/picture_source.h"

namespace tools {

struct MakeShowOptions {
  std::filesystem::path out_dir;
  std::filesystem::path music;                    // .mxm (or .xm)
  std::filesystem::path pictures;                 // a folder of pictures
  std::optional<std::filesystem::path> map_file;  // lines "SLOT FILE"
  std::optional<std::filesystem::path> cues_file;
  bool dither = true;
  // The last scene's palette shared with the pictures it shows again, so
  // that they look there as they did; false keeps the original show's
  // change of colours in the reprise.
  bool reprise_in_own_colours = true;
  BackgroundColour background = kBlack;  // what transparent parts of pictures show
};

// Which file goes to which slot, in slot order.
struct SlotAssignment {
  std::string slot;              // "vasko.pcx"
  std::filesystem::path source;  // the user's picture
  std::string first_slot;        // the slot the picture first went to, when this one uses it again; else empty
};

// The files of `dir` taken as pictures (by their names' endings), in
// file-name order. Throws when it is no folder or cannot be read.
std::vector<std::filesystem::path> pictures_in(const std::filesystem::path& dir);

// The slots a map file names, each with its file (relative to `dir` unless
// absolute). A map may name some of the slots only. Throws a message naming
// the map's line when one is wrong.
std::map<std::string, std::filesystem::path> read_picture_map(const std::filesystem::path& dir,
                                                              const std::filesystem::path& map_file);

// Every slot its picture: the ones `mapped` names, the others from `pool` in
// its order, from its start again when there are more slots than pictures.
// `pool` must not be empty unless `mapped` names every slot.
std::vector<SlotAssignment> fill_slots(const std::map<std::string, std::filesystem::path>& mapped,
                                       const std::vector<std::filesystem::path>& pool);

// Builds the show; `say` gets one line per step of the work and a note for
// each picture skipped or used again. Throws a message naming the file and
// what is wrong; nothing is left behind then.
void make_show(const MakeShowOptions& options, const std::function<void(const std::string&)>& say);

}  // namespace tools
