/*
 * Derives the list of pictures and the palettes they appear in from the scene script's tables, so
 * that other code need not repeat the script's order. walk_script runs once, on the first call of
 * show_slots, and the lookups and the palette grouping all read that one stored list. While
 * walking, a running palette owner tells whose colours each loop picture gets. Slots are unique by
 * file name, and a later showing in another palette is noted on the existing slot.
 */
#include "tools/show/show_slots.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "demo/scene_pictures.h"

namespace tools {

namespace {

// Script paths are split at the last backslash, which std::filesystem does not treat as a
// separator on Unix. A name without one is returned whole.
std::string file_of(std::string_view dos_name) {
  const std::size_t slash = dos_name.rfind('\\');
  return std::string(slash == std::string_view::npos ? dos_name : dos_name.substr(slash + 1));
}

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// {9} becomes "sync 9" and {9, 10, 11} becomes "syncs 9, 10 and 11": the last value gets " and ",
// the ones between get a comma.
std::string syncs_text(const std::vector<std::uint8_t>& values) {
  std::string text = values.size() == 1 ? "sync " : "syncs ";
  for (std::size_t i = 0; i < values.size(); ++i)
    text += (i ? (i + 1 == values.size() ? " and " : ", ") : "") + std::to_string(values[i]);
  return text;
}

// Walks the script in its order: the steps' pictures each with its palette,
// then the loops' pictures in the palette of the last picture that brought
// one, and the last scene's picture with its own.
std::vector<ShowSlot> walk_script() {
  std::vector<ShowSlot> slots;
  // The pointer leads into `slots` and is good only until the next push_back, so it is used at
  // once.
  auto find = [&](const std::string& file) -> ShowSlot* {
    for (ShowSlot& s : slots)
      if (s.file == file) return &s;
    return nullptr;
  };
  auto own = [&](const char* dos_name, std::string role) {
    const std::string file = file_of(dos_name);
    if (find(file)) return;
    slots.push_back({file, dos_name, file, "", std::move(role)});
  };
  own(demo::kLogoPicture, "the logo: fades in at the start and out at sync 1, in its own colours");
  // Runs parallel to kDancePictures and is indexed by its loop, so it needs an entry for every
  // picture there.
  const std::uint8_t dance_syncs[] = {2, 3, 4};
  for (std::size_t i = 0; i < std::size(demo::kDancePictures); ++i)
    own(demo::kDancePictures[i], "shown at sync " + std::to_string(dance_syncs[i]) +
                                     (i == 0 ? " and again at sync 5, then fades out" : "") +
                                     ", in its own colours");
  const std::string flash = file_of(demo::kFlashPicture);
  own(demo::kFlashPicture, "shown after the red flash, at sync 8; its colours are those of the picture loops");

  // Whose colours are on screen as the loops are walked. It starts with the flash picture and
  // changes at each entry that brings a palette.
  std::string palette = flash;
  auto in_loop = [&](const demo::SyncPicture& entry, const std::string& where) {
    const std::string file = file_of(entry.file);
    // Must come before the lookup, so that a picture seen again is compared with the palette in
    // force at this entry.
    if (entry.with_palette) palette = file;
    if (ShowSlot* seen = find(file)) {
      // A repeat in the same colours needs no note. In other colours the slot keeps its first
      // palette and records the new one as its reprise.
      if (seen->palette_of != palette) seen->reprise_of = palette;
      return;
    }
    const std::string colours = palette == file ? "in its own colours" : "in the colours of " + palette;
    slots.push_back({file, entry.file, palette, "", where + " at sync " + std::to_string(entry.sync) + ", " + colours});
  };
  for (const auto& entry : demo::kSpringPictures) in_loop(entry, "the spring pictures (loop A)");
  for (const auto& entry : demo::kSequencePictures) in_loop(entry, "the picture sequence (loop B)");
  // The last scene shows its palette's picture first, whatever the list's order.
  for (const auto& entry : demo::kLastScenePictures)
    if (entry.with_palette) in_loop(entry, "the last scene (loop C)");
  // This second pass depends on the first having switched `palette` to the last scene's own.
  for (const auto& entry : demo::kLastScenePictures)
    if (!entry.with_palette) in_loop(entry, "the last scene (loop C)");

  // Say where a picture comes back.
  for (ShowSlot& s : slots) {
    if (s.reprise_of.empty()) continue;
    // A picture may be listed under several values in the last scene, so all of them are gathered
    // for the text.
    std::vector<std::uint8_t> again;
    for (const auto& entry : demo::kLastScenePictures)
      if (file_of(entry.file) == s.file) again.push_back(entry.sync);
    s.role += "; comes back in the last scene at " + syncs_text(again) + ", in the colours of " + s.reprise_of;
  }
  return slots;
}

}  // namespace

const std::vector<ShowSlot>& show_slots() {
  // Built once and never changed, so the pointers and references handed out by the functions below
  // stay good.
  static const std::vector<ShowSlot> slots = walk_script();
  return slots;
}

const ShowSlot* find_show_slot(const std::string& file) {
  // Only the argument is lowered; the slot names are compared as the script spells them.
  const std::string name = lower(file);
  for (const ShowSlot& s : show_slots())
    if (s.file == name) return &s;
  return nullptr;
}

// Relies on the size picture being among the script's slots, as the lookup's result is not tested
// for null.
const ShowSlot& size_slot() { return *find_show_slot(file_of(demo::kSizePicture)); }

std::vector<PaletteGroup> palette_groups(bool reprise_in_own_colours) {
  std::vector<PaletteGroup> groups;
  // Groups appear in the order their palettes are first met. The reference returned holds only
  // until another group is added.
  auto group_of = [&](const std::string& owner) -> PaletteGroup& {
    for (PaletteGroup& g : groups)
      if (g.owner == owner) return g;
    groups.push_back({owner, {}});
    return groups.back();
  };
  std::string merged_into;  // the palette owner the reprise's owner joins
  // Say a.pcx is first shown in the colours of b.pcx and later in those of c.pcx. Then merged_into
  // is b.pcx, and below the slots owned by c.pcx, itself included, go into the group of b.pcx.
  for (const ShowSlot& s : show_slots())
    if (reprise_in_own_colours && !s.reprise_of.empty()) merged_into = s.palette_of;
  for (const ShowSlot& s : show_slots()) {
    std::string owner = s.palette_of;
    if (!merged_into.empty()) {
      for (const ShowSlot& r : show_slots())
        if (!r.reprise_of.empty() && r.reprise_of == owner) owner = merged_into;
    }
    group_of(owner).members.push_back(s.file);
  }
  return groups;
}

}  // namespace tools
