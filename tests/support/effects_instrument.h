#pragma once
// An instrument record laid out by the MXM builder, for tests of the
// instrument stage that need no loaded module.
#include <cstdint>
#include <vector>

#include "tools/writers/mxm_builder.h"

namespace effects_test {

class InstrumentRecord {
 public:
  // The record of `instrument` inside a small module file (one sample, one
  // one-row pattern) that this object keeps.
  explicit InstrumentRecord(const tools::Instrument& instrument);
  const std::uint8_t* data() const { return file_.data() + offset_; }

 private:
  std::vector<std::uint8_t> file_;
  std::uint32_t offset_ = 0;
};

// An instrument with one square-wave sample and the given envelopes.
tools::Instrument instrument_with(const tools::Envelope& volume, const tools::Envelope& panning);

}  // namespace effects_test
