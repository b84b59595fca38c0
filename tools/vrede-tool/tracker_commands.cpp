// `import` and `export`: tracker music (XM songs) into MXM modules and back,
// with the sync values the show waits for as a cue file.
#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/data_folder.h"
#include "host/file_name.h"
#include "host/files/pending_file.h"
#include "tools/analysis/file_bytes.h"
#include "tools/tracker/song_export.h"
#include "tools/tracker/song_import.h"
#include "tools/tracker/sync_cues.h"
#include "tools/vrede-tool/command.h"

namespace {

std::vector<std::uint8_t> read_whole(const std::string& path) {
  std::vector<std::uint8_t> bytes;
  std::string error;
  if (!tools::read_file(path, bytes, error)) throw std::runtime_error(error);
  return bytes;
}

std::vector<tracker::Cue> read_cues(const std::string& path) {
  const std::vector<std::uint8_t> bytes = read_whole(path);
  const tracker::CueParse parse =
      tracker::parse_cues(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (!parse.error.empty()) throw std::runtime_error(path + ": " + parse.error);
  return parse.cues;
}

// Refuses an output name that would hide the file's kind, before any work.
void check_output_name(const std::string& output, const char* extension, const char* kind) {
  if (!host::has_extension(output, extension))
    throw std::runtime_error(output + ": " + kind + " name must end in " + extension);
}

void write_output(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::string error;
  if (!host::write_complete_file(path, bytes, error)) throw std::runtime_error(error);
}

struct ImportOptions {
  std::string input, output, cues;
  bool lossy = false, fit = false;
};

void import_song(const ImportOptions& o) {
  check_output_name(o.output, ".mxm", "an MXM module's");
  const std::vector<std::uint8_t> xm = read_whole(o.input);
  const std::vector<tracker::Cue> cues = o.cues.empty() ? std::vector<tracker::Cue>{} : read_cues(o.cues);
  const tracker::ImportResult r = tracker::import_xm(xm, {.lossy = o.lossy, .fit = o.fit}, cues);
  for (const std::string& line : r.losses) std::fprintf(stderr, "vrede-tool: %s: %s\n", o.input.c_str(), line.c_str());
  if (!r.ok()) throw std::runtime_error((r.in_cues ? o.cues : o.input) + ": " + r.error);
  for (const std::string& line : r.fitted) std::printf("%s: made to fit the card: %s\n", o.input.c_str(), line.c_str());
  write_output(o.output, r.mxm);
  std::printf("%s: written from %s (%zu bytes%s)\n", o.output.c_str(), o.input.c_str(), r.mxm.size(),
              cues.empty() ? "" : (", " + std::to_string(cues.size()) + (cues.size() == 1 ? " cue" : " cues")).c_str());
  tools::finish_standard_output();
}

struct ExportOptions {
  std::string input, output, cues;
};

void export_song(const ExportOptions& o) {
  check_output_name(o.output, ".xm", "an XM song's");
  const std::vector<std::uint8_t> mxm = read_whole(o.input);
  const std::string name = std::filesystem::path(o.input).stem().string();
  const tracker::ExportResult r = tracker::export_mxm(mxm, name);
  if (!r.ok()) throw std::runtime_error(o.input + ": " + r.error);
  for (const std::string& line : r.losses)
    std::fprintf(stderr, "vrede-tool: %s: not as in the MXM: %s\n", o.input.c_str(), line.c_str());

  // Both files or neither.
  host::PendingFile xm_file, cue_file;
  std::string error;
  if (!xm_file.create(o.output, error)) throw std::runtime_error(error);
  if (!o.cues.empty() && !cue_file.create(o.cues, error)) throw std::runtime_error(error);
  auto put = [&](const host::PendingFile& f, const void* data, std::size_t size) {
    std::FILE* out = std::fopen(f.temporary_path().c_str(), "wb");
    bool ok = out && std::fwrite(data, 1, size, out) == size;
    int reason = ok ? 0 : errno;
    if (out && std::fclose(out) != 0 && ok) {
      ok = false;
      reason = errno;
    }
    if (!ok)
      throw std::runtime_error(f.final_path().string() + ": cannot be written (" +
                               (reason ? std::strerror(reason) : "write error") + ")");
  };
  put(xm_file, r.xm.data(), r.xm.size());
  if (!o.cues.empty()) {
    const std::string text = "# Sync cues of " + o.input + ": ORDER:ROW VALUE, the positions at which it sets a sync value\n" +
                             tracker::format_cues(r.cues);
    put(cue_file, text.data(), text.size());
  }
  if (!xm_file.commit(error)) throw std::runtime_error(error);
  if (!o.cues.empty() && !cue_file.commit(error)) throw std::runtime_error(error);
  std::printf("%s: written from %s (%zu bytes, %zu sync cues)\n", o.output.c_str(), o.input.c_str(), r.xm.size(),
              r.cues.size());
  tools::finish_standard_output();
}

tools::ToolCommand import_command(
    "import", "Convert a tracker song (XM) into an MXM module, with sync cues placed", [](CLI::App& app) {
      auto o = std::make_shared<ImportOptions>();
      app.description(
          "Convert an XM song into an MXM module that the show plays: channels, order list, patterns, "
          "instruments with envelopes and auto-vibrato, and samples laid out for the card's 1 MiB.\n"
          "What an MXM cannot hold (more than 32 channels or 128 instruments, samples beyond the card's "
          "memory, effects and volume-column values with no MXM meaning, envelopes of more than 12 points) "
          "is listed one line per kind, and nothing is written unless --lossy (or, for the samples, --fit) "
          "is given.");
      app.add_option("SONG", o->input, "The XM song")->required();
      app.add_option("-o,--output", o->output, "The MXM module to write")->required();
      app.add_flag("--lossy", o->lossy, "Convert anyway, dropping or clipping what an MXM cannot hold, and say what");
      app.add_flag("--fit", o->fit,
                   "Make samples too big for the card fit: 16-bit samples become 8-bit, then the largest "
                   "samples are halved in rate (the transpose keeps their pitch), and say which");
      app.add_option("--syncs", o->cues,
                     "A cue file: one 'ORDER:ROW VALUE' per line (decimal, as the tracker shows them; # starts "
                     "a comment); each cue puts effect S with VALUE into the first free effect cell of that row");
      app.footer("Example: vrede-tool import vrede.xm -o mine.mxm --syncs vrede.cues");
      app.callback([o] { import_song(*o); });
    });

tools::ToolCommand export_command(
    "export", "Convert an MXM module into a tracker song (XM)", [](CLI::App& app) {
      auto o = std::make_shared<ExportOptions>();
      app.description(
          "Write an MXM module as an XM song that trackers and players load, playing like the module. "
          "Sync values stay in the patterns as effect S; --cues also lists them as a cue file, so that "
          "`import` of the song with those cues gives the module back. What an XM has no field for "
          "(initial channel panning, pitch limits, odd 1/256-semitone transposes) is kept in a block "
          "after the sample data that only `import` reads.");
      app.add_option("MODULE", o->input, "The MXM module")->required();
      app.add_option("-o,--output", o->output, "The XM song to write")->required();
      app.add_option("--cues", o->cues, "Also write the sync values as a cue file (ORDER:ROW VALUE per line)");
      app.footer("Example: vrede-tool export " + host::example_data_dir() + "/vrede.mxm -o vrede.xm --cues vrede.cues");
      app.callback([o] { export_song(*o); });
    });

}  // namespace
