#pragma once
// The samples of a module and the card's memory: 1 MiB, in which a 16-bit
// sample must not cross a 256 KiB bank. A song that needs more is made to fit
// (smaller samples that sound alike) or has samples cut or dropped.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/writers/mxm_builder.h"

namespace tracker {

inline constexpr std::uint64_t kCardMemoryBytes = 1u << 20;
inline constexpr std::uint64_t kCardBankBytes = 1u << 18;

// What each sample of a module is called in messages, by instrument and
// sample index ("instrument 3 sample 1").
using SampleLabels = std::vector<std::vector<std::string>>;
SampleLabels default_sample_labels(const tools::Module& m);

// The 16-bit samples too long for a bank, by label.
std::vector<std::string> long_samples(const tools::Module& m, const SampleLabels& labels);

// Makes every sample fit: first 16-bit samples become 8-bit, largest first
// (every 16-bit sample longer than a bank, then more until the data fit),
// then the largest samples are halved in rate, one octave of transpose down
// making up for each halving, until the data fit; the module's lower-note
// pitch limit is widened by the octaves added. Returns one line per
// sample changed; `error` is set when even that is not enough.
std::vector<std::string> fit_to_card(tools::Module& m, const SampleLabels& labels, std::string& error);

// Cuts 16-bit samples longer than a bank to the bank's length (their loop
// with them). Returns the labels of the samples cut.
std::vector<std::string> cut_long_samples(tools::Module& m, const SampleLabels& labels);

// Drops the largest samples until the rest fit; the notes that played them
// play no sample. Returns the labels of the samples dropped.
std::vector<std::string> drop_to_fit(tools::Module& m, SampleLabels& labels);

}  // namespace tracker
