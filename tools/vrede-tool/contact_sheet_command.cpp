// `contact-sheet`: the show at a glance. Runs the show headless on a fresh
// emulated machine and writes one PNG with a frame of each scene, captioned
// with its time, sync value and what it shows.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "host/console_font.h"
#include "host/data_folder.h"
#include "host/file_name.h"
#include "host/files/pending_file.h"
#include "host/files/png_file.h"
#include "host/stop_signal.h"
#include "tools/analysis/contact_sheet.h"
#include "tools/vrede-tool/command.h"

namespace {

struct ContactSheetOptions {
  std::string output;
  std::string data;  // empty: ./data, else data/ beside vrede-tool
  int columns = 4;
};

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

  if (!host::has_extension(o.output, ".png"))
    throw std::runtime_error(o.output + ": a contact sheet's name must end in .png");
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

tools::ToolCommand contact_sheet_command(
    "contact-sheet", "Run the show headless and write one PNG with a frame of each scene", [](CLI::App& app) {
      auto o = std::make_shared<ContactSheetOptions>();
      app.add_option("OUT", o->output, "The PNG to write")->required();
      app.add_option("--data", o->data,
                     "Folder of the show's files (vrede.mxm, *.pcx); default: as for vrede (VREDE_DATA, ./data,\ndata/ beside vrede-tool, or where installed)");
      app.add_option("--columns", o->columns, "Tiles per row (default 4)")->check(CLI::Range(1, 64));
      app.footer(
          "The show runs on a fresh emulated PC without the sound card (it keeps the same time without one), "
          "and a key is pressed 2 seconds into the closing scroller. A scene begins where the music's sync value "
          "changes; its tile is the brightest frame that shows something new. Each caption gives the emulated "
          "time (the TIME of vrede --snapshot TIME=FILE), the sync value and what is shown. The same data give "
          "the same PNG, byte for byte; it appears only when complete.\n\n"
          "Example: vrede-tool contact-sheet sheet.png --data " + host::example_data_dir() + "");
      app.callback([o] { make_contact_sheet(*o); });
    });

}  // namespace
