// `inspect`: a readable listing of a module, its settings, instruments,
// sync values and, on request, its patterns.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/data_folder.h"
#include "tools/analysis/module_listing.h"
#include "tools/analysis/file_bytes.h"
#include "tools/vrede-tool/command.h"

namespace {

struct InspectOptions {
  std::string file;
  bool patterns = false;
  std::optional<std::uint32_t> order;
};

void inspect(const InspectOptions& o) {
  std::vector<std::uint8_t> image;
  std::string error;
  if (!tools::read_file(o.file, image, error)) throw std::runtime_error(error);
  tools::ListingOptions options;
  options.patterns = o.patterns;
  options.order = o.order;
  const tools::ModuleListing listing = tools::list_module(o.file, image, options);
  if (!listing.error.empty()) throw std::runtime_error(listing.error);
  // The whole listing is built before anything is written.
  std::fwrite(listing.text.data(), 1, listing.text.size(), stdout);
  tools::finish_standard_output();
}

tools::ToolCommand inspect_command(
    "inspect", "List a module: header, order list, instruments and samples, sync values, patterns on request",
    [](CLI::App& app) {
      auto o = std::make_shared<InspectOptions>();
      app.add_option("FILE.mxm", o->file, "The module to list")->required()->check(CLI::ExistingFile);
      app.add_flag("-p,--patterns", o->patterns, "Also list every pattern of the order list, row by row");
      app.add_option("--order", o->order,
                     "Also list the pattern at this order position (counted from 0), instead of every pattern");
      app.footer(
          "A module the player would refuse is not listed: the message says what is wrong with it, and the "
          "exit status is 1.\n\n"
          "Example: vrede-tool inspect " + host::example_data_dir() + "/vrede.mxm --order 3");
      app.callback([o] { inspect(*o); });
    });

}  // namespace
