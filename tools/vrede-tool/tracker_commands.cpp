// `import` and `export`: tracker music (XM, MOD, S3M, IT, ...) into MXM
// modules, and modules back into XM songs,
// with the sync values the show waits for as a cue file.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/files/pending_file.h"
#include "tools/analysis/file_bytes.h"
#include "tools/tracker/song_export.h"
#include "tools/tracker/song_import.h"
#include "tools/tracker/sync_cues.h"
#include "tools/vrede-tool/commands.h"

namespace tools {

namespace {

std::vector<std::uint8_t> read_whole(const std::string& path) {
  std::vector<std::uint8_t> bytes;
  std::string error;
  if (!tools::read_file(path, bytes, error)) throw std::runtime_error(error);
  return bytes;
}

std::vector<tracker::Cue> read_cues(const std::string& path) {
  const std::vector<std::uint8_t> bytes = read_whole(path);
  // The text view points into `bytes` without copying, so `bytes` has to stay alive for the whole
  // parse.
  const tracker::CueParse parse =
      tracker::parse_cues(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (!parse.error.empty()) throw std::runtime_error(path + ": " + parse.error);
  return parse.cues;
}

void write_output(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::string error;
  if (!host::write_complete_file(path, bytes, error)) throw std::runtime_error(error);
}

}  // namespace

// The output name is checked before any reading, and both inputs are read before the conversion.
// Nothing is written until the import has succeeded, so a refused song or cue file leaves an
// existing output as it was.
void import_song(const ImportOptions& o) {
  check_output_name(o.output, ".mxm", "an MXM module's");
  const std::vector<std::uint8_t> song = read_whole(o.input);
  const std::vector<tracker::Cue> cues = o.cues.empty() ? std::vector<tracker::Cue>{} : read_cues(o.cues);
  const tracker::ImportResult r = tracker::import_song(song, {.lossy = o.lossy, .fit = o.fit, .separation = o.separation, .literal = o.literal}, cues);
  // Losses are printed before the result is tested, so a refused import still shows what it had
  // found by then.
  for (const std::string& line : r.losses) std::fprintf(stderr, "vrede-tool: %s: %s\n", o.input.c_str(), line.c_str());
  // A failure can come from either input; in_cues picks the file name that leads the message.
  if (!r.ok()) throw std::runtime_error((r.in_cues ? o.cues : o.input) + ": " + r.error);
  for (const std::string& line : r.fitted) std::printf("%s: made to fit the card: %s\n", o.input.c_str(), line.c_str());
  for (const std::string& line : r.missing) std::printf("%s: cut short: %s\n", o.input.c_str(), line.c_str());
  for (const std::string& line : r.adjusted) std::printf("%s: %s\n", o.input.c_str(), line.c_str());
  write_output(o.output, r.mxm);
  // The temporary string behind c_str() lasts until the printf call ends. Three cues add ", 3
  // cues", one adds ", 1 cue", and none adds nothing.
  std::printf("%s: written from %s (%s, %zu bytes%s)\n", o.output.c_str(), o.input.c_str(), r.format.c_str(), r.mxm.size(),
              cues.empty() ? "" : (", " + std::to_string(cues.size()) + (cues.size() == 1 ? " cue" : " cues")).c_str());
  tools::finish_standard_output();
}

// The export runs wholly in memory first, so a module that cannot be converted fails before any
// temporary file is created. The file's stem, \"tune\" for \"music/tune.mxm\", is passed along as
// the name.
void export_song(const ExportOptions& o) {
  check_output_name(o.output, ".xm", "an XM song's");
  const std::vector<std::uint8_t> mxm = read_whole(o.input);
  const std::string name = std::filesystem::path(o.input).stem().string();
  const tracker::ExportResult r = tracker::export_mxm(mxm, name, {.without_syncs = o.no_syncs});
  if (!r.ok()) throw std::runtime_error(o.input + ": " + r.error);
  for (const std::string& line : r.losses)
    std::fprintf(stderr, "vrede-tool: %s: not as in the MXM: %s\n", o.input.c_str(), line.c_str());

  // Both files or neither.
  host::PendingFile xm_file, cue_file;
  std::string error;
  if (!xm_file.create(o.output, error)) throw std::runtime_error(error);
  if (!o.cues.empty() && !cue_file.create(o.cues, error)) throw std::runtime_error(error);
  // Writes one temporary file in full or throws, naming the final path because that is the one the
  // user gave.
  auto put = [&](const host::PendingFile& f, const void* data, std::size_t size) {
    std::FILE* out = std::fopen(f.temporary_path().c_str(), "wb");
    bool ok = out && std::fwrite(data, 1, size, out) == size;
    // errno is saved at once, since the fclose below may change it.
    int reason = ok ? 0 : errno;
    // Buffered bytes may reach the disk only at fclose, so a full disk can show up here after a
    // good fwrite. An earlier failure keeps its own reason.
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
  // Commits wait until both temporary files are complete, so a failed write of the cues also keeps
  // the XM from taking its final name.
  if (!xm_file.commit(error)) throw std::runtime_error(error);
  if (!o.cues.empty() && !cue_file.commit(error)) throw std::runtime_error(error);
  if (o.no_syncs)
    std::printf("%s: written from %s (%zu bytes, without its sync values)\n", o.output.c_str(), o.input.c_str(),
                r.xm.size());
  else
    std::printf("%s: written from %s (%zu bytes, %zu sync cues)\n", o.output.c_str(), o.input.c_str(), r.xm.size(),
                r.cues.size());
  tools::finish_standard_output();
}

}  // namespace tools
