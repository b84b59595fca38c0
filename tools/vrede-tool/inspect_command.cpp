// `inspect`: a readable listing of a module, its settings, instruments,
// sync values and, on request, its patterns.
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/analysis/module_listing.h"
#include "tools/vrede-tool/commands.h"

namespace tools {

void inspect(const InspectOptions& o) {
  std::vector<std::uint8_t> image = read_module_or_song(o.file);
  tools::ListingOptions options;
  options.patterns = o.patterns;
  options.order = o.order;
  // Written as it is made: the patterns of a large module list to far more
  // text than the module has bytes. Every refusal comes before the first line.
  const std::string refusal = tools::list_module(o.file, image, options, [](std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
  });
  if (!refusal.empty()) throw std::runtime_error(refusal);
  tools::finish_standard_output();
}

}  // namespace tools
