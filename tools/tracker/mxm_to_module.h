#pragma once
// An MXM file read back into a module description: header, the patterns
// the order list plays, instruments with their envelopes as stored, and
// samples with their points taken from the sample data at the card
// addresses of their headers. Building the description again gives a module
// that plays the same (the sample data may be laid out anew).
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "tools/writers/mxm_builder.h"

namespace tracker {

struct MxmReadResult {
  std::optional<tools::Module> module;
  std::string error;  // what is wrong with the file when there is no module
};

MxmReadResult mxm_to_module(std::span<const std::uint8_t> file);

}  // namespace tracker
