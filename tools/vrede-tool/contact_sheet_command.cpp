// `contact-sheet`: the show at a glance. Runs the show headless on a fresh
// emulated machine and writes one PNG with a frame of each scene, captioned
// with its time, sync value and what it shows.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "host/console_font.h"
#include "host/data_folder.h"
#include "host/files/pending_file.h"
#include "host/files/png_file.h"
#include "host/stop_signal.h"
#include "tools/analysis/contact_sheet.h"
#include "tools/vrede-tool/commands.h"

namespace tools {

void make_contact_sheet(const ContactSheetOptions& o) {
  std::filesystem::path data;
  if (!o.data.empty()) {
    data = o.data;
  } else if (auto found = host::default_data_dir()) {
    data = *found;
  } else {
    throw std::runtime_error("no 'data' folder in the working directory or beside vrede-tool; use --data DIR");
  }

  std::string error;
  host::ConsoleFont font;
  if (!host::load_default_console_font(font, error)) throw std::runtime_error(error);

  check_output_name(o.output, ".png", "a contact sheet's");
  // A stop signal from here on ends the run cleanly and leaves no file.
  host::watch_stop_signals(nullptr);
  // The output is checked before the run and gets its name only when complete.
  host::PendingFile pending;
  if (!pending.create(o.output, error)) throw std::runtime_error(error);
  const std::string stopped = o.output + " was not written";

  std::vector<tools::SceneFrame> scenes;
  error = tools::collect_show_scenes(data, font, scenes);
  if (host::stop_signal_received()) throw std::runtime_error(stopped);
  if (!error.empty()) throw std::runtime_error(error);

  const host::RgbImage sheet = tools::contact_sheet(scenes, o.columns, font);
  if (!host::write_png(pending.temporary_path(), o.output, sheet, error)) throw std::runtime_error(error);
  if (host::stop_signal_received()) throw std::runtime_error(stopped);
  if (!pending.commit(error)) throw std::runtime_error(error);
  std::printf("%s: %zu scenes, %d x %d\n", o.output.c_str(), scenes.size(), sheet.width, sheet.height);
  for (const auto& scene : scenes) std::printf("  %s\n", tools::caption(scene).c_str());
}

}  // namespace tools
