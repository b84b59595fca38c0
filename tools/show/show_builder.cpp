/*
 * Makes a show folder in one pass: pictures are assigned to slots, the song is prepared, each
 * source picture is fitted to the screen, and each palette group is quantised and encoded as PCX.
 * Everything is held in memory until the end, and only then written to a pending folder and
 * committed. Problems travel as exceptions whose text is the message for the user, and a stop
 * request is turned into one between the steps.
 */
#include "tools/show/show_builder.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <stdexcept>

#include "host/stop_signal.h"
#include "tools/writers/pcx_writer.h"
#include "tools/analysis/file_bytes.h"
#include "tools/show/picture_fit.h"
#include "tools/show/picture_quantise.h"
#include "tools/show/picture_source.h"
#include "tools/show/show_folder_writer.h"
#include "tools/show/show_music.h"
#include "tools/show/show_slots.h"

namespace tools {

namespace fs = std::filesystem;

namespace {

std::string slot_names() {
  std::string text;
  for (const ShowSlot& s : show_slots()) text += (text.empty() ? "" : ", ") + s.file;
  return text;
}

// Carriage returns count as blanks, so a map file with Windows line ends reads the same. Text of
// blanks alone gives an empty string.
std::string trim(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::vector<fs::path> pictures_in(const fs::path& dir) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) throw std::runtime_error(dir.string() + ": not a folder");
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(dir, ec))
    if (entry.is_regular_file(ec) && is_picture_name(entry.path())) files.push_back(entry.path());
  if (ec) throw std::runtime_error(dir.string() + ": cannot be read: " + ec.message());
  // Directory iteration has no set order, so the sort is what makes the assignment repeatable.
  // Names compare character by character: 10.png comes before 2.png, so numbered files need
  // leading zeros.
  std::sort(files.begin(), files.end(),
            [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });
  return files;
}

// Reads the map into a table keyed by slot file, then walks the slots in their own order, so the
// order of lines in the map does not matter.
std::vector<SlotAssignment> assign_by_map(const fs::path& dir, const fs::path& map_file) {
  std::ifstream in(map_file);
  if (!in) throw std::runtime_error(map_file.string() + ": cannot be opened");
  std::map<std::string, fs::path> chosen;
  std::string text;
  for (int number = 1; std::getline(in, text); ++number) {
    const std::string where = map_file.string() + ":" + std::to_string(number) + ": ";
    text = trim(text);
    if (text.empty() || text[0] == '#') continue;
    // Only the first blank separates, so a file name may contain spaces: "vasko.pcx my photo.jpg"
    // gives the file "my photo.jpg". As the line is already trimmed, something always follows the
    // gap.
    const std::size_t gap = text.find_first_of(" \t");
    if (gap == std::string::npos) throw std::runtime_error(where + "give a slot and a file, as in \"vasko.pcx photo.jpg\"");
    std::string slot_name = text.substr(0, gap);
    const std::string file = trim(text.substr(gap));
    const ShowSlot* slot = find_show_slot(slot_name);
    // The extension may be left out: "vasko" is tried again as "vasko.pcx".
    if (!slot) slot = find_show_slot(slot_name + ".pcx");
    if (!slot) throw std::runtime_error(where + "no slot '" + slot_name + "'; the slots are " + slot_names());
    // Checked by the slot's own file name, so "vasko" and "vasko.pcx" count as the same slot. One
    // source file under several slots is allowed.
    if (chosen.count(slot->file)) throw std::runtime_error(where + slot->file + " is given a picture twice");
    // A relative name is taken from the pictures folder, not from where the map file lies.
    fs::path source = fs::path(file).is_absolute() ? fs::path(file) : dir / file;
    std::error_code ec;
    if (!fs::is_regular_file(source, ec)) throw std::runtime_error(where + source.string() + ": no such file");
    chosen[slot->file] = source;
  }
  // getline ends the loop alike at the end of the file and on a read error. Without this test a
  // half-read map would be reported as one with slots missing.
  if (in.bad()) throw std::runtime_error(map_file.string() + ": cannot be read");
  std::vector<SlotAssignment> out;
  std::string missing;
  for (const ShowSlot& s : show_slots()) {
    auto found = chosen.find(s.file);
    if (found == chosen.end())
      missing += (missing.empty() ? "" : ", ") + s.file;
    else
      out.push_back({s.file, found->second});
  }
  if (!missing.empty()) throw std::runtime_error(map_file.string() + ": names no picture for " + missing);
  return out;
}

// The message promises that no folder was made, so this may only be called before the commit.
void check_stop() {
  if (host::stop_signal_received()) throw std::runtime_error("stopped; no show folder was made");
}

}  // namespace

// Without a map, the first file goes to the first slot and so on; files beyond the last slot are
// ignored. Either way the result holds one entry for each slot, or the call throws.
std::vector<SlotAssignment> assign_pictures(const fs::path& dir, const std::optional<fs::path>& map_file) {
  if (map_file) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) throw std::runtime_error(dir.string() + ": not a folder");
    return assign_by_map(dir, *map_file);
  }
  const std::vector<fs::path> files = pictures_in(dir);
  const std::size_t slots = show_slots().size();
  if (files.size() < slots)
    throw std::runtime_error(dir.string() + ": " + std::to_string(files.size()) +
                             " pictures (PNG or JPEG), but the show has " + std::to_string(slots) +
                             " slots; give at least " + std::to_string(slots) +
                             ", or a --map that names a picture for each slot (one may serve several)");
  std::vector<SlotAssignment> out;
  for (std::size_t i = 0; i < slots; ++i) out.push_back({show_slots()[i].file, files[i]});
  return out;
}

void make_show(const MakeShowOptions& options, const std::function<void(const std::string&)>& say) {
  const std::vector<SlotAssignment> assignment = assign_pictures(options.pictures, options.map_file);
  if (!options.map_file) {
    // The folder is listed again because the assignment no longer shows how many files there were.
    // With 25 slots, 30 files give a note about 5.
    const std::size_t extra = pictures_in(options.pictures).size() - assignment.size();
    if (extra) say("note: " + std::to_string(extra) + " pictures after the first " +
                   std::to_string(assignment.size()) + " are left out");
  }

  // The music first: a song that cannot make a show that ends stops the
  // work before the pictures take their time.
  say("music: " + options.music.string());
  const ShowMusic music = prepare_show_music(options.music, options.cues_file, say);
  check_stop();

  // Every picture read and fitted to the screen once, also when it fills
  // several slots.
  std::map<fs::path, host::RgbImage> fitted;
  for (const SlotAssignment& a : assignment) {
    if (fitted.count(a.source)) continue;
    host::RgbImage source;
    std::string error;
    if (!read_picture(a.source, source, error)) throw std::runtime_error(error);
    // Only the screen-sized copy is kept; the full-size source is freed at the end of each turn,
    // so large photographs do not add up in memory.
    fitted[a.source] = fit_to_screen(source);
    check_stop();
  }
  std::map<std::string, fs::path> source_of;
  for (const SlotAssignment& a : assignment) {
    source_of[a.slot] = a.source;
    say(a.slot + " <- " + a.source.filename().string());
  }

  // One palette per group of pictures shown in it.
  std::map<std::string, std::vector<std::uint8_t>> pcx_files;
  for (const PaletteGroup& group : palette_groups(options.reprise_in_own_colours)) {
    std::vector<host::RgbImage> pictures;
    // Each group member has to be a slot of the assignment: indexing a map with an unknown name
    // would quietly add an empty picture. The order follows the members, which the remapping loop
    // below relies on.
    for (const std::string& member : group.members) pictures.push_back(fitted[source_of[member]]);
    if (group.members.size() > 1)
      say("one palette for the " + std::to_string(group.members.size()) + " pictures shown in the colours of " +
          group.owner);
    Palette8 palette;
    std::string error;
    if (!build_shared_palette(pictures, palette, error)) throw std::runtime_error(group.owner + ": " + error);
    for (std::size_t i = 0; i < group.members.size(); ++i) {
      std::vector<std::uint8_t> indices;
      if (!remap_picture(pictures[i], palette, options.dither, indices, error))
        throw std::runtime_error(group.members[i] + ": " + error);
      // Each member's file carries the whole group palette, so pictures shown in one another's
      // colours agree.
      pcx_files[group.members[i]] =
          pcx_encode(static_cast<std::uint16_t>(kScreenWidth), static_cast<std::uint16_t>(kScreenHeight),
                     indices.data(), palette);
      check_stop();
    }
  }

  // By now all contents are in memory, so a refused song or picture has thrown before any file is
  // written. The commit comes last, after a final look for a stop request.
  PendingFolder folder(options.out_dir);
  folder.write(kShowMusicFile, music.module);
  for (const auto& [name, bytes] : pcx_files) folder.write(name, bytes);
  if (!music.cues.empty()) folder.write(kShowCuesFile, std::vector<std::uint8_t>(music.cues.begin(), music.cues.end()));
  check_stop();
  folder.commit();
}

}  // namespace tools
