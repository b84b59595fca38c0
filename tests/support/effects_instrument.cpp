/*
 * Gets an instrument record by building a whole one-instrument module in memory and noting where
 * the builder put that instrument.
 */
#include "tests/support/effects_instrument.h"

namespace effects_test {

InstrumentRecord::InstrumentRecord(const tools::Instrument& instrument) {
  tools::Module module;
  module.channels = 1;
  module.patterns.push_back(tools::Pattern{1});
  module.instruments.push_back(instrument);
  file_ = module.build();
  // Kept as an offset into file_ rather than a pointer, so it still holds in a copied object.
  offset_ = module.layout().instrument_offsets.at(0);
}

tools::Instrument instrument_with(const tools::Envelope& volume, const tools::Envelope& panning) {
  tools::Instrument instrument = tools::Instrument::single(tools::Sample::square8(32, 16));
  instrument.volume_envelope = volume;
  instrument.panning_envelope = panning;
  return instrument;
}

}  // namespace effects_test
