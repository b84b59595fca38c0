/*
 * Checks a show folder by loading each picture through the show's own PCX code on an emulated PC
 * and by recording a play of its music. FolderCheck makes its passes in a fixed order: the first
 * fills facts_ and module_, and the later ones judge from these without opening the files again.
 * Pictures that could not be read are left out of the later comparisons, and the timeline is
 * skipped when the music could not be read. Each finding goes into the report, and problems and
 * warnings are also kept in lists of their own.
 */
#include "tools/show/show_check.h"

#include <map>
#include <optional>

#include "gfx/pcx.h"
#include "platform/clock_text.h"
#include "platform/console.h"
#include "platform/dos_services.h"
#include "platform/machine.h"
#include "tools/analysis/file_bytes.h"
#include "tools/analysis/show_recording.h"
#include "tools/show/show_slots.h"

namespace tools {

namespace {

// The size and the palette count only when `readable` is true; a refusal halfway can leave some of
// them filled in.
struct PictureFacts {
  bool readable = false;
  std::string problem;   // the show's own message when it refuses the file
  std::uint32_t width = 0, height = 0;
  gfx::Palette palette{};
};

// Reads one picture as the show does, on an emulated PC whose data folder is
// the show folder; a refusal comes back as the message the show would print.
PictureFacts read_as_the_show_does(const std::filesystem::path& dir, const ShowSlot& slot) {
  platform::MachineConfig config;
  config.card = false;
  config.echo_console = false;
  config.data_dir = dir;
  // A new machine for each picture, so that the console text read after a refusal belongs to this
  // picture alone.
  platform::Machine machine{config};
  PictureFacts facts;
  std::error_code ec;
  // Tested before the show's code runs, so that an absent file is reported plainly as missing and
  // not through a refusal message.
  if (!std::filesystem::is_regular_file(machine.dos().host_path(slot.dos_name), ec)) {
    facts.problem = slot.file + " is missing";
    return facts;
  }
  try {
    const std::uint32_t size = gfx::pcx_picture_size(slot.dos_name.c_str());
    std::vector<std::uint8_t> picture(size);
    gfx::pcx_load_picture(slot.dos_name.c_str(), picture.data(), size);
    gfx::pcx_load_palette(slot.dos_name.c_str(), facts.palette);
    facts.width = gfx::picture_width(picture.data());
    facts.height = gfx::picture_height(picture.data());
    // Set last, so that a refusal by any of the calls above leaves it false.
    facts.readable = true;
  } catch (const platform::ProgramExit&) {
    // The show's code reports a bad file by printing and then exiting, which arrives here as the
    // exception; the reason is therefore on the console. Its line ends are cut so that the text
    // fits inside the quotes.
    std::string message = machine.console().output();
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
    facts.problem = slot.file + ": the show refuses it: \"" + message + "\"";
  }
  return facts;
}

std::string size_text(const PictureFacts& f) { return std::to_string(f.width) + " x " + std::to_string(f.height); }

std::string list_text(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) text += (i ? ", " : "") + names[i];
  return text;
}

// The check in the order of its report: the files, the size rule, the
// palettes, the timeline.
class FolderCheck {
 public:
  explicit FolderCheck(const std::filesystem::path& dir) : dir_(dir) {}

  // For one call only, since the result is moved out. files() has to come first because the other
  // passes read what it stores.
  ShowCheck run() {
    files();
    sizes();
    palettes();
    if (music_read_) timeline();
    return std::move(check_);
  }

 private:
  // The report line is built before the move, which leaves `text` without a dependable value.
  void problem(std::string text) {
    check_.report.push_back("  problem: " + text);
    check_.problems.push_back(std::move(text));
  }
  void warning(std::string text) {
    check_.report.push_back("  warning: " + text);
    check_.warnings.push_back(std::move(text));
  }
  void line(std::string text) { check_.report.push_back(std::move(text)); }

  void files() {
    line("Files in " + dir_.string() + ":");
    for (const ShowSlot& slot : show_slots()) facts_[slot.file] = read_as_the_show_does(dir_, slot);
    std::size_t readable = 0;
    for (const ShowSlot& slot : show_slots()) {
      if (facts_[slot.file].readable)
        ++readable;
      else
        problem(facts_[slot.file].problem);
    }
    read_music();
    if (readable == show_slots().size() && music_read_)
      line("  " + std::string(kShowMusicFile) + " and all " + std::to_string(readable) +
           " pictures are there and readable");
  }

  // An empty file is read too: the player's check refuses it later.
  void read_music() {
    platform::MachineConfig config;
    config.card = false;
    config.data_dir = dir_;
    platform::Machine machine{config};
    std::string error;
    // The music's DOS path goes through the same mapping to a host file as the picture names do.
    const std::filesystem::path music = machine.dos().host_path(std::string("data\\") + kShowMusicFile);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(music, ec))
      problem(std::string(kShowMusicFile) + " is missing");
    else if (!read_file(music.string(), module_, error))
      problem(error);
    else
      music_read_ = true;
  }

  // The size rule: one buffer, sized for the size slot's picture.
  void sizes() {
    const PictureFacts& sizer = facts_[size_slot().file];
    // Without the size slot's picture there is no limit to compare with, and files() has already
    // reported that picture as a problem.
    if (!sizer.readable) return;
    // Widened before multiplying, because the product of two 32-bit sides can wrap around.
    const std::uint64_t room = std::uint64_t{sizer.width} * sizer.height;
    std::vector<std::string> too_big;
    for (const ShowSlot& slot : show_slots()) {
      const PictureFacts& f = facts_[slot.file];
      // Pixel counts are compared, not sides. If the sizing picture were 640 x 480, which is
      // 307200 pixels, one of 320 x 960 would have just as many and pass, while 640 x 481 would be
      // listed.
      if (f.readable && std::uint64_t{f.width} * f.height > room) too_big.push_back(slot.file + " (" + size_text(f) + ")");
    }
    if (too_big.empty())
      line("  every picture fits the buffer sized by " + size_slot().file + " (" + size_text(sizer) + ")");
    else
      problem("more pixels than " + size_slot().file + " (" + size_text(sizer) +
              "), which sizes the one picture buffer: " + list_text(too_big));
  }

  // The palettes the pictures are shown in.
  void palettes() {
    line("Pictures shown in the colours of another:");
    for (const PaletteGroup& group : palette_groups()) {
      // A group of one is shown in its own palette, so there is nothing to compare.
      if (group.members.size() < 2) continue;
      const PictureFacts& owner = facts_[group.owner];
      std::vector<std::string> agree, differ;
      // Starts at 1 because the first member is taken to be the owner itself.
      for (std::size_t i = 1; i < group.members.size(); ++i) {
        const PictureFacts& f = facts_[group.members[i]];
        if (!owner.readable || !f.readable) continue;
        (f.palette == owner.palette ? agree : differ).push_back(group.members[i]);
      }
      if (!agree.empty()) line("  in the colours of " + group.owner + ", palettes agree: " + list_text(agree));
      if (!differ.empty())
        warning("shown in the colours of " + group.owner + " but with palettes of their own, so they will look wrong: " +
                list_text(differ));
    }
    // A picture that returns in the last scene gets a plain report line whether or not the
    // palettes agree; a difference here is neither a problem nor a warning.
    for (const ShowSlot& slot : show_slots()) {
      if (slot.reprise_of.empty()) continue;
      const PictureFacts& f = facts_[slot.file];
      const PictureFacts& r = facts_[slot.reprise_of];
      if (f.readable && r.readable)
        line("  " + slot.file + " comes back in the last scene in the colours of " + slot.reprise_of +
             (f.palette == r.palette ? " (the same palette)" : " (a palette of its own: it will look different there)"));
    }
  }

  void timeline() {
    line("Timeline from " + std::string(kShowMusicFile) + ":");
    tools::SyncRecording recording;
    // An empty string means success. The timeline is written straight into the result, so
    // timeline_known is set only after this test and tells a caller whether the timeline may be
    // used.
    const std::string error = record_show(module_, check_.timeline, recording);
    if (!error.empty()) {
      problem(std::string(kShowMusicFile) + ": " + error);
      return;
    }
    check_.timeline_known = true;
    for (const tools::SceneStart& s : check_.timeline.scenes)
      line("  " + platform::clock_text(s.time, 1) + "  sync " + std::to_string(s.sync) + "  " + s.what);
    // Three outcomes, tested in this order: the show ends, it stalls, or the recording runs out
    // with neither seen. Only the first adds no problem.
    if (check_.timeline.end)
      line("  " + platform::clock_text(*check_.timeline.end, 1) + "  the show ends; the closing text follows");
    else if (check_.timeline.stall)
      problem(tools::stall_message(*check_.timeline.stall));
    else
      problem("the show has not ended after " + platform::clock_text(recording.recorded, 1) +
              " of music; it would play on for longer than that");
  }

  // A reference, not a copy: the path must outlive the object, as it does in the single expression
  // of check_show_folder.
  const std::filesystem::path& dir_;
  ShowCheck check_;
  std::map<std::string, PictureFacts> facts_;
  std::vector<std::uint8_t> module_;
  bool music_read_ = false;
};

}  // namespace

ShowCheck check_show_folder(const std::filesystem::path& dir) { return FolderCheck(dir).run(); }

}  // namespace tools
