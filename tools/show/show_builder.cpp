/*
 * Turns a folder of pictures and a song into a show folder, holding the encoded files in memory
 * until all of them exist. make_show runs the steps in order: open the pending folder, prepare the
 * music, choose a picture for each slot, encode the PCX files, then write and commit. One
 * FittedPictures serves both the choosing and the encoding, so the encoder looks up by path what
 * the chooser has already read. Fatal errors and a stop request are exceptions that leave
 * make_show before the commit, while an unreadable picture costs only a note and its slot goes to
 * another.
 */
#include "tools/show/show_builder.h"

#include <algorithm>
#include <set>
#include <sstream>
#include <stdexcept>

#include "host/stop_signal.h"
#include "tools/writers/pcx_writer.h"
#include "tools/analysis/file_bytes.h"
#include "tools/show/picture_fit.h"
#include "tools/show/picture_quantise.h"
#include "tools/show/show_folder_writer.h"
#include "tools/show/show_music.h"
#include "tools/show/show_slots.h"

namespace tools {

namespace fs = std::filesystem;

namespace {

using Say = std::function<void(const std::string&)>;

std::string slot_names() {
  std::string text;
  for (const ShowSlot& s : show_slots()) text += (text.empty() ? "" : ", ") + s.file;
  return text;
}

// A carriage return counts as a blank, so a map with CRLF line ends reads like any other, and a
// text of blanks alone comes back empty. For "  a b\r" the first kept index is 2 and the last is
// 4, so 4 - 2 + 1 = 3 characters stay: "a b".
std::string trim(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::string name_list(const std::vector<fs::path>& files) {
  std::string text;
  for (const fs::path& f : files) text += (text.empty() ? "" : ", ") + f.filename().string();
  return text;
}

// Polled before a picture is fitted, after each one is remapped and around the writing. The
// exception unwinds through make_show, so the commit is not reached.
void check_stop() {
  if (host::stop_signal_received()) throw std::runtime_error("stopped; no show folder was made");
}

// Every file a build may write into the show folder.
std::set<std::string> show_files() {
  std::set<std::string> names = {kShowMusicFile, kShowCuesFile};
  for (const ShowSlot& s : show_slots()) names.insert(s.file);
  return names;
}

// The pictures read and fitted to the screen, each once however many slots
// it fills. A file that cannot be read is said and left out.
class FittedPictures {
 public:
  FittedPictures(const BackgroundColour& background, Say say) : background_(background), say_(std::move(say)) {}

  // True means that operator[] may be used with this path. Both records are looked at first, so
  // asking again neither decodes the file a second time nor repeats its note.
  bool read(const fs::path& file) {
    if (fitted_.count(file)) return true;
    if (failed_.count(file)) return false;
    host::RgbImage screen;
    std::string error;
    check_stop();
    if (!read_fitted_picture(file, screen, error, background_)) {
      say_("note: skipped " + error);
      failed_.insert(file);
      return false;
    }
    fitted_[file] = std::move(screen);
    return true;
  }
  // at() throws for a path that read() has not accepted, so a successful read must come before the
  // lookup.
  const host::RgbImage& operator[](const fs::path& file) const { return fitted_.at(file); }

 private:
  BackgroundColour background_;
  Say say_;
  std::map<fs::path, host::RgbImage> fitted_;
  std::set<fs::path> failed_;
};

// The folder's pictures that fill the slots the map leaves: in file-name
// order, those the map does not name, read until there is one per slot (or
// none are left); the map's own when the folder has no others.
std::vector<fs::path> picture_pool(const std::vector<fs::path>& candidates,
                                   const std::map<std::string, fs::path>& mapped, FittedPictures& fitted,
                                   const Say& say) {
  std::set<fs::path> named;
  for (const auto& [slot, file] : mapped) named.insert(file);
  // The keys of `mapped` are slot files, one entry a slot at most, so this cannot fall below zero.
  // With 25 slots and 3 of them mapped, 22 pictures are wanted.
  const std::size_t wanted = show_slots().size() - mapped.size();
  std::vector<fs::path> pool, left_out;
  // An unreadable picture takes no place in the pool, so the next candidate moves up. Once the
  // pool is full the rest are only listed, not decoded.
  for (const fs::path& file : candidates) {
    if (named.count(file)) continue;
    if (pool.size() >= wanted)
      left_out.push_back(file);
    else if (fitted.read(file))
      pool.push_back(file);
  }
  if (!left_out.empty())
    say("note: " + std::to_string(left_out.size()) + " picture" + (left_out.size() == 1 ? "" : "s") +
        " after the " + std::to_string(pool.size()) + " used left out: " + name_list(left_out));
  // With nothing else readable, the mapped pictures are gathered in slot order, each one once. A
  // map that names one slot thus gives a pool of one picture, which then fills all the other slots
  // as well.
  if (pool.empty() && wanted > 0)
    for (const ShowSlot& s : show_slots())
      if (mapped.count(s.file) && std::find(pool.begin(), pool.end(), mapped.at(s.file)) == pool.end())
        pool.push_back(mapped.at(s.file));
  return pool;
}

// Which slot gets which picture, read and fitted; says the assignment and
// every reuse.
std::vector<SlotAssignment> choose_pictures(const MakeShowOptions& options, FittedPictures& fitted, const Say& say) {
  const std::vector<fs::path> candidates = pictures_in(options.pictures);
  std::map<std::string, fs::path> mapped;
  if (options.map_file) mapped = read_picture_map(options.pictures, *options.map_file);
  // The mapped pictures are read before the pool is made, because one that fails gives its slot
  // back and so raises the number the pool must supply. The note has to come before the erase,
  // which destroys the entry it names; erase returns the following entry, so only the successful
  // branch advances the iterator.
  for (auto it = mapped.begin(); it != mapped.end();) {
    if (fitted.read(it->second)) {
      ++it;
      continue;
    }
    say("note: " + it->first + " gets a picture in order instead");
    it = mapped.erase(it);
  }
  const std::vector<fs::path> pool = picture_pool(candidates, mapped, fitted, say);
  // An empty pool is fine when the map covers every slot. In any other case fill_slots would take
  // a remainder by a pool size of zero, so the work ends here.
  if (pool.empty() && mapped.size() < show_slots().size())
    throw std::runtime_error(options.pictures.string() + ": " +
                             (candidates.empty() ? std::string("holds no pictures (") + kPictureKinds + ")"
                                                 : "not one of its " + std::to_string(candidates.size()) +
                                                       " pictures can be read") +
                             "; the show needs at least one");
  const std::vector<SlotAssignment> assignment = fill_slots(mapped, pool);
  // A slot with a non-empty first_slot repeats a picture, so taking these from the total leaves
  // the number of different pictures: 10 pictures over 25 slots make 15 repeats, and 25 - 15 = 10.
  std::size_t reused = 0;
  for (const SlotAssignment& a : assignment) {
    say(a.slot + " <- " + a.source.filename().string() + (a.first_slot.empty() ? "" : " (again, as " + a.first_slot + ")"));
    reused += a.first_slot.empty() ? 0 : 1;
  }
  if (reused)
    say("note: " + std::to_string(assignment.size() - reused) + " pictures for " +
        std::to_string(assignment.size()) + " slots; " + std::to_string(reused) +
        " slots use a picture again, in the same order");
  return assignment;
}

// The 25 PCX files: one palette per group of pictures shown in it.
std::map<std::string, std::vector<std::uint8_t>> encode_pictures(const MakeShowOptions& options,
                                                                 const std::vector<SlotAssignment>& assignment,
                                                                 const FittedPictures& fitted, const Say& say) {
  std::map<std::string, fs::path> source_of;
  for (const SlotAssignment& a : assignment) source_of[a.slot] = a.source;
  std::map<std::string, std::vector<std::uint8_t>> pcx_files;
  // The palette is built from all of a group's pictures together before any of them is remapped,
  // since every file of the group must carry the same colours in the same places for one palette
  // to suit them all.
  for (const PaletteGroup& group : palette_groups(options.reprise_in_own_colours)) {
    std::vector<host::RgbImage> pictures;
    // Copied in member order, so that index i means the same slot in `pictures` and in
    // `group.members` below. The fitted original stays in place for other slots that use the same
    // file.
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
      pcx_files[group.members[i]] =
          pcx_encode(static_cast<std::uint16_t>(kScreenWidth), static_cast<std::uint16_t>(kScreenHeight),
                     indices.data(), palette);
      check_stop();
    }
  }
  return pcx_files;
}

}  // namespace

std::vector<fs::path> pictures_in(const fs::path& dir) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) throw std::runtime_error(dir.string() + ": not a folder");
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(dir, ec))
    if (entry.is_regular_file(ec) && is_picture_name(entry.path())) files.push_back(entry.path());
  if (ec) throw std::runtime_error(dir.string() + ": cannot be read (" + ec.message() + ")");
  // A directory is listed in no set order, and this order decides which slot a picture gets. Names
  // are compared character by character, not as numbers: "10.jpg" comes before "2.jpg".
  std::sort(files.begin(), files.end(),
            [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });
  return files;
}

// A map has a line for each of the 25 slots: a megabyte is far more than any,
// and a device or a pipe named as one is not read without end.
constexpr std::uint64_t kLongestMap = std::uint64_t{1} << 20;

std::map<std::string, fs::path> read_picture_map(const fs::path& dir, const fs::path& map_file) {
  std::vector<std::uint8_t> bytes;
  std::string error;
  if (!read_file(map_file.string(), bytes, error, kLongestMap)) throw std::runtime_error(error);
  std::istringstream in(std::string(bytes.begin(), bytes.end()));
  std::map<std::string, fs::path> chosen;
  std::string text;
  // Counted for every line, also the blank ones and the comments skipped below, so that the number
  // in a message is the line's place in the file.
  for (int number = 1; std::getline(in, text); ++number) {
    const std::string where = map_file.string() + ":" + std::to_string(number) + ": ";
    text = trim(text);
    if (text.empty() || text[0] == '#') continue;
    // Only the first blank separates, so a file name may hold blanks itself: "vasko.pcx my
    // photo.jpg" gives the slot "vasko.pcx" and the file "my photo.jpg". As the line is already
    // trimmed, something other than a blank follows the gap and the file name is not empty.
    const std::size_t gap = text.find_first_of(" \t");
    if (gap == std::string::npos) throw std::runtime_error(where + "give a slot and a file, as in \"vasko.pcx photo.jpg\"");
    std::string slot_name = text.substr(0, gap);
    const std::string file = trim(text.substr(gap));
    const ShowSlot* slot = find_show_slot(slot_name);
    // The ending may be left off: "vasko" is looked up again as "vasko.pcx".
    if (!slot) slot = find_show_slot(slot_name + ".pcx");
    if (!slot) throw std::runtime_error(where + "no slot '" + slot_name + "'; the slots are " + slot_names());
    // Tested by the slot's own file name, not by what the line says, so "vasko" on one line and
    // "vasko.pcx" on another count as the same slot.
    if (chosen.count(slot->file)) throw std::runtime_error(where + slot->file + " is given a picture twice");
    fs::path source = fs::path(file).is_absolute() ? fs::path(file) : dir / file;
    // With an error code the test returns false instead of throwing, so a path that cannot be
    // examined also gets the message with the map's line number.
    std::error_code ec;
    if (!fs::is_regular_file(source, ec)) throw std::runtime_error(where + source.string() + ": no such file");
    chosen[slot->file] = source;
  }
  return chosen;
}

std::vector<SlotAssignment> fill_slots(const std::map<std::string, fs::path>& mapped, const std::vector<fs::path>& pool) {
  std::vector<SlotAssignment> out;
  std::map<fs::path, std::string> first_use;
  std::size_t next = 0;
  for (const ShowSlot& s : show_slots()) {
    auto found = mapped.find(s.file);
    // `next` moves on only for a slot the map leaves open, so mapped slots use up no turn. A pool
    // of A and B over three open slots gives A, B, A.
    const fs::path source = found != mapped.end() ? found->second : pool.at(next++ % pool.size());
    // emplace leaves an existing entry alone, so `use->second` stays the first slot that got this
    // picture, whether from the map or from the pool. `first` is true only when the entry is new.
    auto [use, first] = first_use.emplace(source, s.file);
    out.push_back({s.file, source, first ? std::string() : use->second});
  }
  return out;
}

void make_show(const MakeShowOptions& options, const Say& say) {
  // The folder is checked first, and the music before the pictures: a
  // folder that may not be written or a song that cannot make a show that
  // ends stops the work before the pictures take their time.
  PendingFolder folder(options.out_dir, show_files());
  say("music: " + options.music.string());
  const ShowMusic music = prepare_show_music(options.music, options.cues_file, say);
  check_stop();

  if (!options.reprise_in_own_colours)
    say("note: the spring pictures come back in the last scene in vasko.pcx's colours, not their own, as in the "
        "original show: they look garbled there");
  FittedPictures fitted(options.background, say);
  const std::vector<SlotAssignment> assignment = choose_pictures(options, fitted, say);
  const auto pcx_files = encode_pictures(options, assignment, fitted, say);

  // Writing starts only when the music and all the pictures are ready. The commit must stay last,
  // after the final stop check, so that an exception from any earlier step leaves the folder
  // uncommitted.
  folder.write(kShowMusicFile, music.module);
  for (const auto& [name, bytes] : pcx_files) folder.write(name, bytes);
  // Without cues no cue file is written.
  if (!music.cues.empty()) folder.write(kShowCuesFile, std::vector<std::uint8_t>(music.cues.begin(), music.cues.end()));
  check_stop();
  folder.commit();
}

}  // namespace tools
