#pragma once
// An MXM file read back into a module description: header, the patterns
// the order list plays, instruments with their envelopes as stored, and
// samples with their points taken from the sample data at the card
// addresses of their headers. Building the description again gives a module
// that plays the same (the sample data may be laid out anew).
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tools/writers/mxm_builder.h"

namespace tracker {

struct MxmReadResult {
  std::optional<tools::Module> module;
  std::string error;  // what is wrong with the file when there is no module
  // Each pattern's row count in the file: more than the module's where
  // `most_rows` left rows unread.
  std::vector<std::uint32_t> pattern_rows;
};

// `most_rows`: the rows of a pattern read at most, for a reader that keeps
// no more (a module description holds every row, empty or not, so a pattern
// of millions of rows would cost far more than its bytes).
MxmReadResult mxm_to_module(std::span<const std::uint8_t> file,
                            std::uint32_t most_rows = std::numeric_limits<std::uint32_t>::max());

}  // namespace tracker
