// Any bytes as a module: the image check, the listing that `inspect` prints
// and the loader. The check and the listing agree on what they take, and the
// loader takes exactly what the check accepts.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "player/image_check.h"
#include "player/player.h"
#include "player/player_state.h"
#include "tools/analysis/module_listing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> image(data, data + size);
  const std::string problem = player::module_image_problem(image.data(), image.size());

  tools::ListingOptions options;
  options.patterns = true;
  const tools::ModuleListing listing = tools::list_module("fuzz.mxm", image, options);
  if (problem.empty() != listing.error.empty()) std::abort();

  player::player_reset_state();
  const std::uint32_t loaded =
      driver::player_load(player::kPortSourceDirect | 0, player::kLongestSlice, image.data(), image.size());
  if (loaded != (problem.empty() ? 1u : 0u)) std::abort();
  return 0;
}
