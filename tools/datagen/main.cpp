// vrede-datagen OUTDIR: writes the show's default data set, the 25 pictures
// and the module "vrede.mxm", all made in code, and checks that the music's
// sync values come when the scene script needs them.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "host/files/pending_file.h"
#include "platform/clock_text.h"
#include "tools/datagen/pictures.h"
#include "tools/datagen/song.h"
#include "tools/analysis/compose_sync_timeline.h"
#include "tools/writers/pcx_writer.h"

namespace {

int fail(const std::string& message) {
  std::fprintf(stderr, "vrede-datagen: %s\n", message.c_str());
  return 1;
}

int run(const std::filesystem::path& out_dir) {
  std::error_code ec;
  std::filesystem::create_directories(out_dir, ec);
  if (ec) return fail(out_dir.string() + ": cannot be written (" + ec.message() + ")");

  // The music first: if its timeline does not serve the show, nothing is written.
  const std::vector<std::uint8_t> module = datagen::make_song().build();
  tools::SyncTimeline timeline;
  const std::string refused = tools::record_sync_timeline(module, platform::kPitHz * 300, 112,
                                                          platform::kPitHz * 3, timeline);
  if (!refused.empty()) return fail("vrede.mxm: " + refused);
  const std::vector<std::string> problems = tools::check_show_timeline(timeline);
  if (!problems.empty()) {
    for (const std::string& p : problems) std::fprintf(stderr, "vrede-datagen: vrede.mxm: %s\n", p.c_str());
    return fail("vrede.mxm: the sync values do not fit the scene script (" + std::to_string(problems.size()) +
                " problems)");
  }

  std::string error;
  const std::vector<datagen::PictureFile> pictures = datagen::make_pictures();
  for (const datagen::PictureFile& p : pictures)
    if (!tools::pcx_write_file(out_dir / p.name, p.canvas.width, p.canvas.height, p.canvas.pixels.data(), p.palette,
                               error))
      return fail(error);
  if (!host::write_complete_file(out_dir / "vrede.mxm", module, error)) return fail(error);

  const tools::SyncChange& end = timeline.changes.back();
  std::printf("vrede-datagen: %zu pictures and vrede.mxm (%zu bytes, the show ends at %s) in %s\n", pictures.size(),
              module.size(), platform::clock_text(end.time, 2).c_str(), out_dir.string().c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const char* const usage =
      "usage: vrede-datagen OUTDIR\n"
      "Writes the show's default data set (25 PCX pictures and the module vrede.mxm) into OUTDIR,\n"
      "creating it when it is not there.\n";
  if (argc == 2 && (std::string(argv[1]) == "-h" || std::string(argv[1]) == "--help")) {
    std::fputs(usage, stdout);
    return 0;
  }
  // An option is not a folder name (a folder that begins with '-' can be given as ./-name).
  if (argc != 2 || argv[1][0] == '-') {
    std::fputs(usage, stderr);
    return 2;
  }
  try {
    return run(argv[1]);
  } catch (const std::exception& e) {
    return fail(e.what());
  }
}
