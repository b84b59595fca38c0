// The tools' code on a show the page was given, with vrede-tool's rules and
// words: the check of the show's folder (its problems listed before Start,
// its scenes marked on the timeline) and the import of tracker music into
// the module the show plays. Texts cross as UTF-8 (the tools write ASCII and
// the file names the page gave them).
#include <emscripten/emscripten.h>

#include <string>
#include <vector>

#include "tools/analysis/file_bytes.h"
#include "tools/show/show_check.h"
#include "tools/tracker/module_or_song.h"

namespace {

constexpr const char* kModule = "vrede.mxm";
tools::ShowCheck g_check;
std::string g_text;  // the last text handed out

const char* hand_out(std::string text) {
  g_text = std::move(text);
  return g_text.c_str();
}

std::string lines(const std::vector<std::string>& list) {
  std::string text;
  for (const std::string& line : list) text += line + "\n";
  return text;
}

bool write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  return std::fclose(out) == 0 && ok;
}

}  // namespace

extern "C" {

// Checks the show in `dir` as `vrede-tool check` does. No run of the show
// may be going on meanwhile: the check plays the music on the program's one
// player state.
EMSCRIPTEN_KEEPALIVE void vrede_check_show(const char* dir) { g_check = tools::check_show_folder(dir); }

// The check's problems (each stops the show), its warnings, and its whole
// report, a line each.
EMSCRIPTEN_KEEPALIVE const char* vrede_check_problems() { return hand_out(lines(g_check.problems)); }
EMSCRIPTEN_KEEPALIVE const char* vrede_check_warnings() { return hand_out(lines(g_check.warnings)); }
EMSCRIPTEN_KEEPALIVE const char* vrede_check_report() { return hand_out(lines(g_check.report)); }

// The scenes of the show's timeline (none when the music could not tell it):
// when each starts, in PIT counts, and what it shows.
EMSCRIPTEN_KEEPALIVE int vrede_check_scenes() { return static_cast<int>(g_check.timeline.scenes.size()); }
EMSCRIPTEN_KEEPALIVE double vrede_check_scene_time(int i) { return static_cast<double>(g_check.timeline.scenes[i].time); }
EMSCRIPTEN_KEEPALIVE const char* vrede_check_scene_what(int i) { return hand_out(g_check.timeline.scenes[i].what); }
// When the show's last fade-out is done, -1 when it never ends.
EMSCRIPTEN_KEEPALIVE double vrede_check_end() {
  return g_check.timeline.end ? static_cast<double>(*g_check.timeline.end) : -1;
}

// Imports the tracker song at `song` (named `name` in messages) into the
// module `module`, in memory as every command that takes a song imports it
// (as `vrede-tool import --lossy --fit` writes it; XM songs only: the page
// has no libxmp to read the other formats). Returns the line that says what
// was done, or else why not, starting with "error: ".
EMSCRIPTEN_KEEPALIVE const char* vrede_import_song(const char* song, const char* name, const char* module) {
  std::vector<std::uint8_t> bytes;
  std::string error;
  if (!tools::read_file(song, bytes, error)) return hand_out("error: " + std::string(name) + ": cannot be read");
  const tracker::ModuleOrSong r = tracker::module_or_song(std::move(bytes), name);
  if (!r.error.empty()) return hand_out("error: " + r.error);
  if (!write_file(module, r.mxm)) return hand_out("error: " + std::string(module) + ": cannot be written");
  return hand_out(r.note.empty() ? std::string(name) + ": an MXM module, used as " + kModule : r.note + ", as " + kModule);
}

}  // extern "C"
