#pragma once
// The work of vrede-tool's commands, each given its options as plain values.
// The command line that fills them in (options, help, checks) is in main.cpp,
// the one file of the program that uses the command-line parser.
//
// A command reports a failure by throwing (std::runtime_error with a message
// that names the file and what is wrong); main() prints it and exits with 1.
// A wrong command line found by a command's own checks throws UsageError:
// status 2, as for the parser's own refusals.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/clock.h"

namespace tools {

// module_input.cpp
// The module a command plays or lists: an MXM file as it is, or a song the
// import takes (XM, MOD, S3M, ...) imported in memory, which one line on
// standard error says. Throws a message naming the file.
std::vector<std::uint8_t> read_module_or_song(const std::string& path);

struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// contact_sheet_command.cpp
struct ContactSheetOptions {
  std::string output;
  std::string data;  // empty: ./data, else data/ beside vrede-tool
  int columns = 4;
};
void make_contact_sheet(const ContactSheetOptions& o);

// inspect_command.cpp
struct InspectOptions {
  std::string file;
  bool patterns = false;
  std::optional<std::uint32_t> order;
};
void inspect(const InspectOptions& o);

// module_commands.cpp
struct TraceOptions {
  std::string file;
  std::string seconds;  // a time argument; empty: 10 seconds unless --ticks is given
  std::uint64_t ticks = 0;
  std::vector<unsigned> channels;
  bool card = false;
  std::uint32_t port_cost = 0;
};
void trace(const TraceOptions& o);

struct SyncOptions {
  std::string file;
  std::string seconds = "600";
};
void syncs(const SyncOptions& o);

// pcx_commands.cpp
struct ConvertOptions {
  std::string input;
  std::string output;
  bool fit = false;        // png2pcx: scale to the screen
  std::string palette_of;  // png2pcx: remap onto this show picture's palette
  bool no_dither = false;  // png2pcx
  std::string background = "black";  // png2pcx: what transparent parts show
};
void pcx_to_png(const ConvertOptions& o);
void png_to_pcx(const ConvertOptions& o);

// render_command.cpp
struct RenderOptions {
  std::string file;
  std::string output;
  std::string seconds;  // a time argument; empty: play --loops loops
  std::uint64_t loops = 1;
  int rate = 44100;
};
// The most loops render takes: far beyond any use, and it keeps the longest
// render's length (an hour a loop) within 64 bits.
inline constexpr std::uint64_t kMostLoops = 1000000;
void render(const RenderOptions& o);

// show_commands.cpp
struct MakeShowArgs {
  std::string out_dir, music, pictures, map_file, cues_file;
  std::string background = "black";
  bool no_dither = false;
  bool reprise_effect = false;   // the reprise in vasko.pcx's colours, as the original show has it
  bool reprise_colours = false;  // the default; taken for the scripts that still give it
};
void run_make_show(const MakeShowArgs& a);
// The show's picture slots as lines for the help, in first-display order.
std::string show_slot_table();

struct CheckArgs {
  std::string dir;
};
// The exit status: 0 when the show plays to its end, 1 otherwise.
int run_check(const CheckArgs& a);

// tracker_commands.cpp
struct ImportOptions {
  std::string input, output, cues;
  bool lossy = false, fit = false, literal = false;
  unsigned separation = 100;
};
void import_song(const ImportOptions& o);

struct ExportOptions {
  std::string input, output, cues;
  bool no_syncs = false;
};
void export_song(const ExportOptions& o);

// length_argument.cpp: the emulated length that `text`, given with `option`,
// asks for: seconds ("90", "12.5") or minutes and seconds ("1:30"), above 0.
// Throws a message naming the option otherwise.
platform::Counts length_argument(const std::string& option, const std::string& text);

// output_name.cpp: refuses an output name that would hide the file's kind,
// before any work: "out.jpg: a PNG picture's name must end in .png" for
// `kind` "a PNG picture's" and `extension` ".png" (letter case ignored).
void check_output_name(const std::string& output, const char* extension, const char* kind);

// standard_output.cpp: flushes standard output; throws when anything written
// to it was lost (a full disk, a closed pipe), so that a lost listing does
// not end with 0.
void finish_standard_output();

}  // namespace tools
