#pragma once
// A readable listing of an MXM module: the header's settings in plain words,
// the order list, the instruments with their envelopes, keymap and samples,
// the sync values the song sets and where, and on request the patterns as
// tracker-style rows.
//
// A module is listed only when the player would take it (the player's own
// image check); a module the player refuses gets a one-line message naming
// it and what is wrong.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tools {

struct ListingOptions {
  bool patterns = false;                // every pattern the order list names, row by row
  std::optional<std::uint32_t> order;   // only the pattern at this order position (implies patterns)
};

struct ModuleListing {
  std::string text;   // the whole listing, plain ASCII; empty on error
  std::string error;  // empty, or one line: "NAME: what is wrong"
};

// Lists the module image `image`; `name` (usually the file's path) names it
// in an error. Deterministic: the same image and options give the same text.
// Only reads the image; the player's state is not touched.
ModuleListing list_module(const std::string& name, std::span<const std::uint8_t> image,
                          const ListingOptions& options = {});

// Where a listing goes as it is made, a piece at a time, so that the listing
// of a large module is never held whole.
using ListingOutput = std::function<void(std::string_view)>;

// Lists the module to `output`. Returns the error when the module is not
// listed; every refusal comes before the first piece of text, so then
// nothing has been written.
std::string list_module(const std::string& name, std::span<const std::uint8_t> image, const ListingOptions& options,
                        const ListingOutput& output);

}  // namespace tools
