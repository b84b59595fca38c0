// `inspect`: a readable listing of a module, its settings, instruments,
// sync values and, on request, its patterns.
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/analysis/module_listing.h"
#include "tools/analysis/file_bytes.h"
#include "tools/vrede-tool/commands.h"

namespace tools {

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

}  // namespace tools
