#pragma once
// What a conversion could not carry over, by kind: how often each kind came
// up, and where first, so that a command prints one line per kind.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tracker {

enum class LossKind {
  channels,          // more than 32 channels
  instruments,       // more than 128 instruments
  sample_memory,     // sample data beyond the card's 1 MiB
  long_sample,       // a 16-bit sample longer than a 256 KiB bank of card memory
  note,              // a note value with no MXM meaning
  effect,            // an effect with no MXM meaning
  volume_column,     // a volume-column value with no MXM meaning
  envelope_points,   // an envelope longer than 12 points
  envelope_shape,    // envelope points out of order, or a loop that runs backwards
  value_range,       // a volume, speed, length or pitch beyond what the target holds
  loop_type,         // a sample loop type with no meaning
  instrument_kind,   // what an instrument of another format has and an MXM's has not (pitch envelopes, new-note actions)
  song_setting,      // a setting of another format's song with no place in an MXM (channel volumes)
};

struct Loss {
  std::uint64_t count = 0;
  std::string first;    // where it came up first, and what it was
  std::string remedy;   // what --lossy does about it (or what the writer did)
};

class Losses {
 public:
  // Records one case of `kind`. `where` names the first case; `remedy` says
  // what is done about it when losses are allowed.
  void add(LossKind kind, const std::string& where, const std::string& remedy);
  bool empty() const { return losses_.empty(); }
  bool has(LossKind kind) const { return losses_.count(kind) != 0; }
  // One line per kind, in the order of the kinds: "3 effect cells have no
  // MXM meaning (first: pattern 2, row 5, channel 1, effect T)".
  std::vector<std::string> lines() const;
  // The same lines, each followed by what was done about it.
  std::vector<std::string> lines_with_remedy() const;

 private:
  std::map<LossKind, Loss> losses_;
};

}  // namespace tracker
