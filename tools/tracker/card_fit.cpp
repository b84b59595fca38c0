#include "tools/tracker/card_fit.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace tracker {
namespace {

// Marks a keymap entry that has no sample, so it must not be renumbered as if it were an index.
constexpr std::uint8_t kNoSample = 255;
constexpr int kOctave = 3072;  // transpose units (1/256 semitone) per octave

// The points of a sample that reach the card: up to the loop end, and the
// guard point after them.
std::uint64_t stored_points(const tools::Sample& s) {
  // Points after the loop end are not counted: 1000 points with a loop end of 600 count as 601.
  return (s.loop == tools::Loop::none ? s.points.size() : s.loop_end) + 1;
}
std::uint64_t stored_bytes(const tools::Sample& s) { return stored_points(s) * (s.sixteen_bit ? 2 : 1); }

struct Where {
  std::size_t instrument, sample;
};

// The largest sample that `eligible` accepts; false when there is none.
template <typename Eligible>
bool largest(const tools::Module& m, Eligible eligible, Where& out) {
  // Size is measured in stored bytes, so a 16-bit point counts double. On a tie the earlier sample
  // wins, and `out` is left alone when nothing is eligible.
  std::uint64_t best = 0;
  bool found = false;
  for (std::size_t i = 0; i < m.instruments.size(); ++i)
    for (std::size_t s = 0; s < m.instruments[i].samples.size(); ++s) {
      const tools::Sample& sample = m.instruments[i].samples[s];
      if (!eligible(sample) || (found && stored_bytes(sample) <= best)) continue;
      best = stored_bytes(sample);
      out = {i, s};
      found = true;
    }
  return found;
}

bool fits(const tools::Module& m) { return tools::sample_data_bytes(m.instruments) <= kCardMemoryBytes; }

void make_8bit(tools::Sample& s) {
  // Adding 128 rounds to the nearest step, and the clamp catches the top: 32767 would become 128
  // and is held at 127. The points stay in 16-bit storage but now hold 8-bit values.
  for (std::int16_t& p : s.points) p = static_cast<std::int16_t>(std::clamp((p + 128) >> 8, -128, 127));
  s.sixteen_bit = false;
}

bool can_halve(const tools::Sample& s) { return s.points.size() >= 2 && s.transpose >= -32768 + kOctave; }

// Every other point (the mean of each pair), the loop halved with it. Half
// the points hold the same sound, so they are played at half the rate: one
// octave of transpose down, and every note plays at the pitch it had.
void halve(tools::Sample& s) {
  std::vector<std::int16_t> half((s.points.size() + 1) / 2);
  for (std::size_t k = 0; k < half.size(); ++k) {
    const int a = s.points[2 * k];
    const int b = 2 * k + 1 < s.points.size() ? s.points[2 * k + 1] : a;
    half[k] = static_cast<std::int16_t>((a + b) >> 1);
  }
  s.points = std::move(half);
  if (s.loop != tools::Loop::none) {
    s.loop_start /= 2;
    s.loop_end = std::min<std::uint32_t>(static_cast<std::uint32_t>(s.points.size()),
                                         std::max(s.loop_start + 1, (s.loop_end + 1) / 2));
  }
  s.transpose = static_cast<std::int16_t>(s.transpose - kOctave);
}

// A halved sample's notes have pitch values an octave lower per halving, so
// the module's lower-note limit moves with them: the notes the song plays
// stay within the limits instead of being held an octave or more too high.
// Linear pitches go up by 3072 an octave, to the largest value a pitch has
// without wrapping; Amiga periods double.
void widen_for_halvings(tools::Module& m, unsigned halvings) {
  if (halvings == 0) return;
  const std::int64_t max = m.written_pitch_max();
  const std::int64_t widened = m.linear ? max + std::int64_t{kOctave} * halvings : max << std::min(halvings, 31u);
  m.pitch_max = static_cast<std::int32_t>(std::min<std::int64_t>(widened, m.linear ? 32767 : std::numeric_limits<std::int32_t>::max()));
}

// Only 16-bit samples qualify, so converting one to 8 bits takes it off this list.
bool too_long_for_bank(const tools::Sample& s) { return s.sixteen_bit && stored_bytes(s) > kCardBankBytes; }

void remove_sample(tools::Instrument& ins, std::size_t index) {
  ins.samples.erase(ins.samples.begin() + static_cast<std::ptrdiff_t>(index));
  // The keymap holds sample indices, so those above the gap move down. After removing sample 1,
  // keys that used it have none and keys that used 2 now use 1.
  for (std::uint8_t& k : ins.keymap) {
    if (k == index)
      k = kNoSample;
    else if (k > index && k != kNoSample)
      --k;
  }
}

}  // namespace

SampleLabels default_sample_labels(const tools::Module& m) {
  SampleLabels labels(m.instruments.size());
  for (std::size_t i = 0; i < m.instruments.size(); ++i)
    for (std::size_t s = 0; s < m.instruments[i].samples.size(); ++s)
      labels[i].push_back("instrument " + std::to_string(i + 1) + " sample " + std::to_string(s));
  return labels;
}

// Call this before fit_to_card, which converts these samples and would leave the list empty.
std::vector<std::string> long_samples(const tools::Module& m, const SampleLabels& labels) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < m.instruments.size(); ++i)
    for (std::size_t s = 0; s < m.instruments[i].samples.size(); ++s)
      if (too_long_for_bank(m.instruments[i].samples[s])) out.push_back(labels[i][s]);
  return out;
}

std::vector<std::string> fit_to_card(tools::Module& m, const SampleLabels& labels, std::string& error) {
  // Per sample: how often it was halved, whether it became 8-bit; in the
  // order the samples were first changed.
  struct Change {
    Where where;
    bool to_8bit = false;
    unsigned halvings = 0;
  };
  std::vector<Change> changes;
  auto change_of = [&](Where w) -> Change& {
    for (Change& c : changes)
      if (c.where.instrument == w.instrument && c.where.sample == w.sample) return c;
    changes.push_back({w});
    return changes.back();
  };
  auto sample_at = [&](Where w) -> tools::Sample& { return m.instruments[w.instrument].samples[w.sample]; };

  Where w{};
  while (largest(m, too_long_for_bank, w)) {
    make_8bit(sample_at(w));
    change_of(w).to_8bit = true;
  }
  while (!fits(m) && largest(m, [](const tools::Sample& s) { return s.sixteen_bit; }, w)) {
    make_8bit(sample_at(w));
    change_of(w).to_8bit = true;
  }
  while (!fits(m)) {
    if (!largest(m, can_halve, w)) {
      error = "the samples do not fit in the card's 1 MiB even at 8 bits and the lowest rates";
      break;
    }
    halve(sample_at(w));
    ++change_of(w).halvings;
  }
  unsigned most_halvings = 0;
  for (const Change& c : changes) most_halvings = std::max(most_halvings, c.halvings);
  widen_for_halvings(m, most_halvings);

  std::vector<std::string> lines;
  for (const Change& c : changes) {
    std::vector<std::string> what;
    if (c.to_8bit) what.emplace_back("made 8-bit");
    if (c.halvings) {
      const std::string times = c.halvings > 1 ? " " + std::to_string(c.halvings) + " times" : std::string();
      what.push_back("rate halved" + times + " (transpose -" + std::to_string(12 * c.halvings) + " semitones)");
    }
    std::string line = labels[c.where.instrument][c.where.sample];
    line.append(": ");
    for (std::size_t k = 0; k < what.size(); ++k) line.append(k ? ", " : "").append(what[k]);
    lines.push_back(std::move(line));
  }
  return lines;
}

std::vector<std::string> cut_long_samples(tools::Module& m, const SampleLabels& labels) {
  std::vector<std::string> cut;
  // Half the bank's bytes gives the 16-bit points, less one that leaves room for the guard point.
  const auto most = static_cast<std::uint32_t>(kCardBankBytes / 2 - 1);  // points, with the guard point
  for (std::size_t i = 0; i < m.instruments.size(); ++i)
    for (std::size_t s = 0; s < m.instruments[i].samples.size(); ++s) {
      tools::Sample& sample = m.instruments[i].samples[s];
      if (!too_long_for_bank(sample)) continue;
      // A looped sample can hold points beyond its loop end. Resizing only when longer avoids
      // padding a shorter one with zeros.
      if (sample.points.size() > most) sample.points.resize(most);
      if (sample.loop != tools::Loop::none) {
        sample.loop_end = std::min(sample.loop_end, most);
        // A loop that starts at or after the cut has nothing left to repeat, so the sample plays
        // once.
        if (sample.loop_start >= sample.loop_end) sample.loop = tools::Loop::none;
      }
      cut.push_back(labels[i][s]);
    }
  return cut;
}

// Removes the largest sample until the total fits or no samples remain.
std::vector<std::string> drop_to_fit(tools::Module& m, SampleLabels& labels) {
  std::vector<std::string> dropped;
  Where w{};
  while (!fits(m) && largest(m, [](const tools::Sample&) { return true; }, w)) {
    // The label is copied before the erase below, which keeps later indices matching the module.
    dropped.push_back(labels[w.instrument][w.sample]);
    remove_sample(m.instruments[w.instrument], w.sample);
    labels[w.instrument].erase(labels[w.instrument].begin() + static_cast<std::ptrdiff_t>(w.sample));
  }
  return dropped;
}

}  // namespace tracker
