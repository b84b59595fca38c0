#pragma once
// The picture slots of the show, from running the scene script itself with a
// sync value that rises through every value: every picture file the script
// shows, in the order it first displays them, with the picture whose palette
// it is shown in; this adds the names of its scenes and loops.
#include <cstdint>
#include <string>
#include <vector>

namespace tools {

struct ShowSlot {
  std::string file;        // the name in the show folder: "spring.pcx"
  std::string dos_name;    // as the script loads it: "data\spring.pcx"
  std::string palette_of;  // the slot whose palette it is first shown in (its own file when it brings one)
  std::string reprise_of;  // the slot whose palette it is shown in again later, or empty
  std::string role;        // what the script does with it, in words
};

// The 25 slots, in first-display order.
const std::vector<ShowSlot>& show_slots();
// The slot for a file name (any letter case); null when there is none.
const ShowSlot* find_show_slot(const std::string& file);
// The slot that sizes the show's one picture buffer ("vasko.pcx").
const ShowSlot& size_slot();

// Pictures shown in one palette: the slot that brings the palette, then the
// slots shown in it, in slot order.
struct PaletteGroup {
  std::string owner;
  std::vector<std::string> members;  // owner first
};
// Every group of the show. With `reprise_in_own_colours`, the picture that
// brings the last scene's palette joins the group of the pictures it shows
// again, so that they share one palette there too.
std::vector<PaletteGroup> palette_groups(bool reprise_in_own_colours = false);

// The module file of a show folder.
inline constexpr const char* kShowMusicFile = "vrede.mxm";

}  // namespace tools
