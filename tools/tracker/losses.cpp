/*
 * Tallies what a conversion could not carry over and words it for the user. Each call of add()
 * goes into one entry per kind in a map, and the two listing methods walk that map and let
 * counted() turn each tally into a sentence. The map sorts by LossKind, so the lines follow the
 * order of the enumerators, not the order in which the cases came up.
 */
#include "tools/tracker/losses.h"

namespace tracker {
namespace {

// "1 effect cell has" / "3 effect cells have".
std::string counted(LossKind kind, std::uint64_t n) {
  const bool one = n == 1;
  const std::string count = std::to_string(n) + " ";
  switch (kind) {
    // The first three kinds concern the song as a whole, so their wording leaves the count out.
    case LossKind::channels: return "the song has more than 32 channels, the most an MXM holds";
    case LossKind::instruments: return "the song has more than 128 instruments, the most an MXM holds";
    case LossKind::sample_memory: return "the sample data do not fit in the card's 1 MiB";
    case LossKind::long_sample:
      return count + (one ? "16-bit sample is" : "16-bit samples are") + " longer than a 256 KiB bank of card memory";
    case LossKind::note: return count + (one ? "note has" : "notes have") + " no MXM meaning";
    case LossKind::effect: return count + (one ? "effect cell has" : "effect cells have") + " no MXM meaning";
    case LossKind::volume_column:
      return count + (one ? "volume-column value has" : "volume-column values have") + " no MXM meaning";
    case LossKind::envelope_points:
      return count + (one ? "envelope is" : "envelopes are") + " longer than 12 points";
    case LossKind::envelope_shape:
      return count + (one ? "envelope has" : "envelopes have") + " points out of order or a loop that runs backwards";
    case LossKind::value_range: return count + (one ? "value is" : "values are") + " out of range";
    case LossKind::loop_type: return count + (one ? "sample has" : "samples have") + " a loop type with no meaning";
    case LossKind::instrument_kind:
      return count + (one ? "instrument setting has" : "instrument settings have") + " no place in an MXM instrument";
    case LossKind::song_setting: return count + (one ? "song setting has" : "song settings have") + " no place in an MXM";
  }
  // Reached only by a value that is no enumerator. The switch has no default, so a compiler that
  // checks enum switches can point out a new kind without wording.
  return count + "losses";
}

}  // namespace

void Losses::add(LossKind kind, const std::string& where, const std::string& remedy) {
  Loss& loss = losses_[kind];
  // The post-increment lets only the first case through; later ones raise the count, and their
  // place and remedy are dropped.
  if (loss.count++ == 0) {
    loss.first = where;
    loss.remedy = remedy;
  }
}

std::vector<std::string> Losses::lines() const {
  std::vector<std::string> out;
  // A single case stands alone in the brackets; "first: " appears from two cases on.
  for (const auto& [kind, loss] : losses_) out.push_back(counted(kind, loss.count) + " (" + (loss.count == 1 ? "" : "first: ") + loss.first + ")");
  return out;
}

std::vector<std::string> Losses::lines_with_remedy() const {
  std::vector<std::string> out;
  for (const auto& [kind, loss] : losses_)
    out.push_back(counted(kind, loss.count) + " (" + (loss.count == 1 ? "" : "first: ") + loss.first + "): " + loss.remedy);
  return out;
}

}  // namespace tracker
