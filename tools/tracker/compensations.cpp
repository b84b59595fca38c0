/*
 * Rewrites cells of a module in place and logs each change, or each place where a difference has
 * to remain. Two passes follow the order list to work out pattern-loop start rows; the others walk
 * the cells of every pattern, and most of those consult ModuleVisits for the speeds a row is
 * played at and the instrument each channel sounds. Passes that need an effect cell take it only
 * while it is free, so one pass can use up a cell that a later one would have wanted, and the
 * order of calls affects the result. Adjustments groups the messages by their text, so each kind
 * of change ends up as one counted line.
 */
#include "tools/tracker/compensations.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <tuple>

namespace tracker {
namespace {

namespace effect = player::effect;

// The numbers are printed as they are stored, counting from 0.
std::string where(std::size_t pattern, std::uint32_t row, unsigned channel) {
  return "pattern " + std::to_string(pattern) + ", row " + std::to_string(row) + ", channel " + std::to_string(channel);
}

// Arpeggio with parameter 0 does nothing, so a cell holding it may be overwritten just like an
// empty one.
bool free_effect(const tools::Cell& c) { return !c.effect || (*c.effect == effect::arpeggio && c.param == 0); }

// Instruments and notes count from 1, with 0 meaning none, so both are checked before 1 is
// subtracted. A keymap entry at or past the sample count, such as 255 for a note without a sample,
// gives null too. The pointer goes into the module and lasts only while the instrument's sample
// list is unchanged.
const tools::Sample* sample_of(const tools::Module& m, std::uint8_t instrument, std::uint8_t note) {
  if (instrument < 1 || instrument > m.instruments.size() || note < 1 || note > 96) return nullptr;
  const tools::Instrument& ins = m.instruments[instrument - 1u];
  const std::uint8_t s = ins.keymap[note - 1u];
  return s < ins.samples.size() ? &ins.samples[s] : nullptr;
}

// Calls `visit(pattern, row, cell)` for every cell of every pattern.
template <typename Visit>
void each_cell(tools::Module& m, Visit visit) {
  // The visitor may edit the cell it is given but must not add or remove cells of that row, since
  // the loop holds iterators into it.
  for (std::size_t p = 0; p < m.patterns.size(); ++p)
    for (std::uint32_t r = 0; r < m.patterns[p].row_count(); ++r)
      for (tools::Cell& c : m.patterns[p].rows[r]) visit(p, r, c);
}

// Null means either that the row lies outside the table or that neither speed flag is set, which
// callers take as a row that is not played.
const RowVisits* visits_of(const ModuleVisits& visits, std::size_t pattern, std::uint32_t row) {
  if (pattern >= visits.size() || row >= visits[pattern].size()) return nullptr;
  const RowVisits& v = visits[pattern][row];
  return v.by_three || v.other_speed ? &v : nullptr;
}

// Whether a note's panning is its sample's whatever happens: every sample
// has the same default panning and nothing in the song moves the panning.
bool panning_is_the_samples(const tools::Module& m) {
  // Empty until the first sample is seen; a module without samples passes this check.
  std::optional<std::uint8_t> panning;
  for (const tools::Instrument& ins : m.instruments)
    for (const tools::Sample& s : ins.samples) {
      if (panning && *panning != s.default_panning) return false;
      panning = s.default_panning;
    }
  for (const tools::Pattern& p : m.patterns)
    for (const auto& row : p.rows)
      for (const tools::Cell& c : row) {
        // Volume-column values 0xC0 to 0xEF touch the panning. The effect column is checked
        // separately below, so moving a Cx panning into effect 8 does not alter the answer.
        if (c.volume && *c.volume >= 0xC0 && *c.volume < 0xF0) return false;
        if (c.effect && (*c.effect == effect::set_panning || *c.effect == effect::panning_slide ||
                         *c.effect == effect::fine_panning))
          return false;
      }
  return true;
}

// The cell of `channel` in a row, or nothing.
tools::Cell* cell_of(std::vector<tools::Cell>& row, std::uint8_t channel) {
  // The pointer is into the row's vector: a push_back on that row invalidates it, so callers fetch
  // it again after adding a cell.
  for (tools::Cell& c : row)
    if (c.channel == channel) return &c;
  return nullptr;
}

bool is_loop(const tools::Cell& c) { return c.effect && *c.effect == effect::pattern_loop; }

// (pattern, channel, row of the loop's end) -> the start rows brought to it.
using KeptStarts = std::map<std::tuple<std::size_t, std::uint8_t, std::uint32_t>, std::set<std::uint32_t>>;

// The start rows each loop end meets that its own pattern has not set, the
// order list taken in its order (a start row lasts until the next E60 of its
// channel, whatever the pattern).
KeptStarts kept_starts(const tools::Module& m) {
  // For example, pattern 0 has E60 at row 16 of channel 2 and pattern 1, next in the orders, has
  // E63 at row 31 of that channel with no E60 before it: the entry (1, 2, 31) gets {16}. A pattern
  // ordered several times gathers a start row from each turn, and more than one in the set means
  // that no single E60 can serve them all.
  KeptStarts kept;
  // Declared outside the order loop so that start rows carry over from pattern to pattern; a
  // channel that has had no E60 loops to row 0.
  std::array<std::uint32_t, 32> start{};
  for (const std::uint8_t p : m.orders) {
    if (p >= m.patterns.size()) continue;
    // Cleared for each order entry, because only an E60 met during this turn of the pattern counts
    // as its own.
    std::array<bool, 32> own{};
    for (std::uint32_t r = 0; r < m.patterns[p].row_count(); ++r)
      for (const tools::Cell& c : m.patterns[p].rows[r]) {
        if (!is_loop(c) || c.channel >= 32) continue;
        if (c.param == 0) {
          start[c.channel] = r;
          own[c.channel] = true;
        } else if (!own[c.channel]) {
          kept[{p, c.channel, r}].insert(start[c.channel]);
        }
      }
  }
  return kept;
}

}  // namespace

// Works in two steps: the whole order list is read first to gather the start rows each last-row
// loop can have, and only then are cells written, since one pattern may be reached with different
// start rows.
void pattern_loop_on_last_row(tools::Module& m, Adjustments& notes) {
  // (pattern, channel) of a loop on a last row -> the start rows it has.
  std::map<std::pair<std::size_t, std::uint8_t>, std::set<std::uint32_t>> loops;
  // Carries over between orders as in kept_starts, but here a start row set in the loop's own
  // pattern counts as well.
  std::array<std::uint32_t, 32> start{};
  for (const std::uint8_t p : m.orders) {
    if (p >= m.patterns.size()) continue;
    const tools::Pattern& pattern = m.patterns[p];
    for (std::uint32_t r = 0; r < pattern.row_count(); ++r)
      for (const tools::Cell& c : pattern.rows[r]) {
        if (!is_loop(c) || c.channel >= 32) continue;
        if (c.param == 0) start[c.channel] = r;
        else if (r + 1 == pattern.row_count()) loops[{p, c.channel}].insert(start[c.channel]);
      }
  }
  for (const auto& [at, starts] : loops) {
    const std::size_t p = at.first;
    const std::uint8_t channel = at.second;  // (a plain variable: lambdas below take it)
    // Each set was created by an insert, so it has a first element, and the pattern has at least
    // the row its loop was found on. The smallest start is used for writing only when it is the
    // sole one.
    const std::uint32_t row = *starts.begin(), last = m.patterns[p].row_count() - 1;
    if (starts.size() == 1 && row == 0) continue;  // the player's own way
    std::vector<tools::Cell>& cells = m.patterns[p].rows[last];
    // Another jump, break or loop end on the same row would compete with the pattern break, so
    // such rows are left as they are.
    const bool jumps = std::any_of(cells.begin(), cells.end(), [&](const tools::Cell& c) {
      return c.effect && (*c.effect == effect::position_jump || *c.effect == effect::pattern_break ||
                          (is_loop(c) && c.channel != channel && c.param != 0));
    });
    std::optional<std::uint8_t> free_channel;
    // A channel with no cell in the row counts as free, as one can be added. A loop in channel 0
    // has no channel before it and so is always reported as staying different.
    for (std::uint8_t ch = 0; ch < channel && !free_channel; ++ch) {
      const tools::Cell* c = cell_of(cells, ch);
      if (!c || free_effect(*c)) free_channel = ch;
    }
    // The break's parameter holds two decimal digits, so rows above 99 cannot be written.
    if (starts.size() != 1 || row > 99 || jumps || !free_channel) {
      notes.add("stays different: after a pattern loop on its pattern's last row the next pattern starts at row 0 "
                "instead of the loop's start row, where no channel before the loop's has a free effect cell",
                where(p, last, channel));
      continue;
    }
    tools::Cell* c = cell_of(cells, *free_channel);
    if (!c) {
      cells.push_back({.channel = *free_channel});
      // Taken after the push_back, which may have moved the row's cells.
      c = &cells.back();
    }
    c->effect = effect::pattern_break;
    // One decimal digit per nibble: row 37 becomes 0x37, not 0x25.
    c->param = static_cast<std::uint8_t>((row / 10) << 4 | row % 10);
    notes.add("pattern break written beside a pattern loop on its pattern's last row, so that the next pattern "
              "starts at the loop's start row",
              where(p, last, *free_channel));
  }
}

// The starts are gathered in full before the first E60 is written, so the cells added here do not
// influence which loops are looked at.
void pattern_loop_start_kept(tools::Module& m, Adjustments& notes) {
  for (const auto& [at, starts] : kept_starts(m)) {
    const auto [p, channel, end] = at;
    const std::uint32_t row = *starts.begin();
    if (starts.size() == 1 && row == 0) continue;  // the player's own start
    tools::Pattern& pattern = m.patterns[p];
    // The start must come before the loop's end to take effect on the way there; this also keeps
    // the index inside the pattern, since `end` is one of its rows. A null `c` is ambiguous,
    // either no cell or no usable row, so `free` repeats the conditions.
    tools::Cell* c = starts.size() == 1 && row < end ? cell_of(pattern.rows[row], channel) : nullptr;
    const bool free = starts.size() == 1 && row < end && (!c || free_effect(*c));
    if (!free) {
      notes.add("stays different: a pattern loop goes back to row 0 of its pattern instead of the start row an "
                "earlier pattern set, where that row's effect cell is taken or the orders bring different ones",
                where(p, end, channel));
      continue;
    }
    if (!c) {
      pattern.rows[row].push_back({.channel = channel});
      c = &pattern.rows[row].back();
    }
    c->effect = effect::pattern_loop;
    c->param = 0;
    notes.add("pattern loop start E60 written on the row an earlier pattern set it on, where the loop goes back to",
              where(p, row, channel));
  }
}

void Adjustments::add(const std::string& what, const std::string& at, const char* unit) {
  Kind& k = kinds_[what];
  // A count of 0 marks an entry just created by the lookup. Only that first call sets the place
  // and the unit; later calls with the same text just add to the count.
  if (k.count++ == 0) {
    k.first = at;
    // The new entry is already in the map, so the first kind gets 1, the second 2, and so on.
    k.order = kinds_.size();
    k.unit = unit;
  }
}

std::vector<std::string> Adjustments::lines() const {
  std::vector<std::pair<std::size_t, std::string>> out;
  for (const auto& [what, k] : kinds_)
    out.emplace_back(k.order, what + " (" + std::to_string(k.count) + " " + k.unit +
                                  (k.count == 1 ? ": " : "s; first: ") + k.first + ")");
  // The map is sorted by text; this restores the order of first appearance. The order numbers are
  // distinct, so the texts never decide.
  std::sort(out.begin(), out.end());
  std::vector<std::string> lines;
  for (auto& [order, line] : out) lines.push_back(std::move(line));
  return lines;
}

// Not to be run twice on a module: a second run would swap the offsets back.
void arpeggio_counting_down(tools::Module& m, const ModuleVisits& visits, Adjustments& notes) {
  each_cell(m, [&](std::size_t p, std::uint32_t r, tools::Cell& c) {
    if (!c.effect || *c.effect != effect::arpeggio || c.param == 0) return;
    const RowVisits* v = visits_of(visits, p, r);
    if (!v) return;
    // Tested before the swap, so a row played at both kinds of speed is left alone.
    if (v->other_speed) {
      notes.add("stays different: arpeggio at a speed that is not a multiple of 3 plays base, +x, +y, "
                "one step on each tick, and its cycle runs on into the next row",
                where(p, r, c.channel));
      return;
    }
    // With equal offsets, as in 0x33, both directions sound the same.
    if ((c.param >> 4) == (c.param & 15)) return;
    // 0x47 gives 0x470 | 0x4 = 0x474, which the cast cuts to 0x74.
    c.param = static_cast<std::uint8_t>((c.param << 4) | (c.param >> 4));
    notes.add("arpeggio written with its two offsets the other way round, so that it plays base, +y, +x",
              where(p, r, c.channel));
  });
}

void delayed_note_default_volume(tools::Module& m, Adjustments& notes) {
  // Worked out once for the whole song, as it has to look at every cell.
  const bool same_panning = panning_is_the_samples(m);
  each_cell(m, [&](std::size_t p, std::uint32_t r, tools::Cell& c) {
    if (!c.effect || *c.effect != effect::note_delay || c.param == 0) return;
    const tools::Sample* s = sample_of(m, c.instrument, c.note);
    // Also ends here for a note without an instrument number in its cell, which takes no sample
    // defaults.
    if (!s) return;
    if (!c.volume) {
      c.volume = tools::volcol::set(s->default_volume);
      notes.add("delayed note (ED) given its sample's default volume in the volume column", where(p, r, c.channel));
    }
    // Independent of the volume step, so one cell can be counted under both messages.
    if (!same_panning && !m.keep_panning)
      notes.add("stays different: a delayed note (ED) keeps the channel's panning instead of taking its sample's",
                where(p, r, c.channel));
  });
}

void volume_column_panning_by_16(tools::Module& m, Adjustments& notes) {
  each_cell(m, [&](std::size_t p, std::uint32_t r, tools::Cell& c) {
    if (!c.volume || (*c.volume & 0xF0) != 0xC0) return;
    const unsigned x = *c.volume & 15;
    if (x == 0) return;  // 0 either way
    if (!free_effect(c)) {
      notes.add("stays different: volume-column panning Cx sets 17 x (C8 136, CF 255) where the effect column is taken",
                where(p, r, c.channel));
      return;
    }
    // The volume column is emptied so that the old panning does not act along with the new effect;
    // x is at most 15, so 16 x x stays within a byte.
    c.volume.reset();
    c.effect = effect::set_panning;
    c.param = static_cast<std::uint8_t>(16 * x);
    notes.add("volume-column panning Cx written as the panning effect 8 with 16 x (C8 128, CF 240)",
              where(p, r, c.channel));
  });
}

void key_off_cuts_without_envelope(tools::Module& m, const ModuleVisits& visits, const std::vector<bool>& enveloped,
                                   Adjustments& notes) {
  auto without_envelope = [&](std::uint8_t instrument) {
    // An instrument number outside the list, including 0 for none, counts as not lacking an
    // envelope, so unclear cases are left unchanged.
    return instrument >= 1 && instrument <= enveloped.size() && !enveloped[instrument - 1u];
  };
  each_cell(m, [&](std::size_t p, std::uint32_t r, tools::Cell& c) {
    const RowVisits* v = visits_of(visits, p, r);
    if (!v || c.channel >= v->instrument.size()) return;
    // A note struck with its own instrument number replaces what the channel was sounding;
    // otherwise the instrument recorded for the row's visits decides.
    const std::uint8_t sounding =
        c.note >= 1 && c.note <= 96 && c.instrument ? c.instrument : v->instrument[c.channel];
    if (!without_envelope(sounding)) return;
    // A key-off that carries an instrument number is not handled here and goes on to the test for
    // K.
    if (c.note == tools::kKeyOff && c.instrument == 0) {
      if (!free_effect(c)) {
        notes.add("stays different: a key-off without a volume envelope silences the note a tick later where the "
                  "effect column is taken",
                  where(p, r, c.channel));
        return;
      }
      c.effect = effect::note_cut;
      c.param = 0;
      notes.add("note cut EC0 added beside a key-off of an instrument without a volume envelope, which silences "
                "the note on its own tick",
                where(p, r, c.channel));
    } else if (c.effect && *c.effect == effect::key_off && c.param <= 15) {
      // The parameter is kept as the tick. A cut has only one hex digit for it, hence the limit of
      // 15 above.
      c.effect = effect::note_cut;
      notes.add("key-off K of an instrument without a volume envelope written as a note cut EC on the same tick",
                where(p, r, c.channel));
    }
  });
}

void sample_offset_past_end_silent(tools::Module& m, const ModuleVisits& visits, Adjustments& notes) {
  each_cell(m, [&](std::size_t p, std::uint32_t r, tools::Cell& c) {
    // The visits serve only to skip rows that are not played; which speed flag is set makes no
    // difference here.
    if (!c.effect || *c.effect != effect::sample_offset || c.param == 0 || !visits_of(visits, p, r)) return;
    const tools::Sample* s = sample_of(m, c.instrument, c.note);
    // Offsets count in steps of 256 points: parameter 0x20 means point 8192, which is past the end
    // of a sample of 8192 points but inside one of 8193.
    if (!s || s->loop != tools::Loop::none || 256ull * c.param < s->points.size()) return;
    c.effect = effect::note_cut;
    c.param = 0;
    notes.add("sample offset past the end of a sample without a loop, which plays nothing, written as a note cut "
              "on the note's first tick",
              where(p, r, c.channel));
  });
}

namespace {

// A fine portamento: its effect, its parameter and the pitch change it makes
// (pitch units: a larger pitch is a lower note).
struct FineSlide {
  std::uint8_t effect = 0, param = 0;
  int change = 0;
};

// Whether a cell of `channel` holds `effect` with `param`.
bool channel_has(const tools::Module& m, unsigned channel, std::uint8_t effect, std::uint8_t param) {
  // Looks through all patterns, played or not. An empty effect never compares equal to a value.
  for (const tools::Pattern& p : m.patterns)
    for (const auto& row : p.rows)
      for (const tools::Cell& c : row)
        if (c.channel == channel && c.effect == effect && c.param == param) return true;
  return false;
}

// The fine portamentos a channel may be given: those whose memory none of
// its cells repeats (E10, E20, X10, X20).
std::vector<FineSlide> fine_slides(const tools::Module& m, unsigned channel) {
  struct Kind {
    std::uint8_t effect, base;  // the parameter is base | y
    int step;
  };
  // Steps are in pitch units per y: E13 changes the pitch by -48 and X25 by +20. The coarse kinds
  // come first, which decides ties in nearest_slide.
  const Kind kinds[] = {{effect::fine_porta_up, 0, -16},
                        {effect::fine_porta_down, 0, 16},
                        {effect::extra_fine_porta, 0x10, -4},
                        {effect::extra_fine_porta, 0x20, 4}};
  std::vector<FineSlide> out;
  for (const Kind& k : kinds) {
    if (channel_has(m, channel, k.effect, k.base)) continue;
    // y starts at 1 because parameter 0 would repeat the memory instead of setting a step.
    for (int y = 1; y <= 15; ++y) out.push_back({k.effect, static_cast<std::uint8_t>(k.base | y), k.step * y});
  }
  return out;
}

// The note's pitch in semitones above the module's reference (note 49 at
// transpose 0), for a pitch value of the mode.
double semitones_of(bool linear, double pitch) { return linear ? -pitch / 256 : 12 * std::log2(6848 / pitch); }

// Of `slides`, the one that takes the pitch value `from` nearest to
// `to_semitones`, and how far off that leaves it; nothing when there are none.
const FineSlide* nearest_slide(const std::vector<FineSlide>& slides, bool linear, double from, double to_semitones,
                               double& off) {
  const FineSlide* best = nullptr;
  for (const FineSlide& f : slides) {
    const double d = std::abs(semitones_of(linear, from + f.change) - to_semitones);
    // `off` is read only once a best exists and stays untouched for an empty list. The strict
    // comparison keeps the earlier slide on a tie, so E11 is chosen over X14, both being -16.
    if (!best || d < off) best = &f, off = d;
  }
  return best;
}

// The instrument a cell's note plays: its own, or the one the channel sounds
// on every visit of the row (0 none); 0xFF when that is not known (several,
// or a row never played).
std::uint8_t instrument_of(const tools::Cell& c, const ModuleVisits& visits, std::size_t pattern, std::uint32_t row) {
  if (c.instrument) return c.instrument;
  const RowVisits* v = visits_of(visits, pattern, row);
  return v && c.channel < v->instrument.size() ? v->instrument[c.channel] : 0xFF;
}

}  // namespace

void finetune_as_fine_slide(tools::Module& m, const ModuleVisits& visits,
                            const std::vector<std::array<std::int8_t, 96>>& finetunes, Adjustments& notes) {
  // Indexed by the cells' channel numbers, which must therefore be below m.channels.
  std::vector<std::vector<FineSlide>> slides(m.channels);
  // Kept apart from the lists because an empty list is a valid result that need not be worked out
  // again.
  std::vector<bool> listed(m.channels, false);
  // A read-only view of the same module, not a copy: lookups see the cells already rewritten.
  const tools::Module& song = m;
  each_cell(m, [&](std::size_t p, std::uint32_t r, tools::Cell& c) {
    if (!c.effect || *c.effect != effect::E(5)) return;
    const unsigned x = c.param & 15;
    // Only empties the effect. The cell itself is removed after the walk, because erasing it here
    // would break the iteration over its row.
    auto leave_out = [&](const char* line) {
      notes.add(line, where(p, r, c.channel));
      c.effect.reset();
      c.param = 0;
    };
    if (c.note < 1 || c.note > 96) return leave_out("finetune E5x without a note left out: it tunes only a note struck on its row");
    auto stays = [&](const char* why) {
      notes.add(std::string("stays different: finetune E5x ") + why + ", which the module has no room for",
                where(p, r, c.channel));
    };
    if (c.volume && *c.volume >= 0xF0) return stays("beside a volume-column tone portamento");
    const std::uint8_t instrument = instrument_of(c, visits, p, r);
    if (instrument == 0xFF) return stays("on a note whose instrument is not known");
    // Null for instrument 0 as well, so the index instrument - 1 below is never taken from 0.
    const tools::Sample* sample = sample_of(song, instrument, c.note);
    if (!sample || instrument > finetunes.size())
      return leave_out("finetune E5x on a note that plays no sample left out");
    // The tracker's tuning takes the place of the sample's finetune (half a
    // transpose step each): the difference in transpose steps.
    const int wanted = 32 * (static_cast<int>(x) - 8) - 2 * finetunes[instrument - 1u][c.note - 1u];
    // For example x = 10 wants 32 x 2 = 64, and a sample finetune of 32 already gives 2 x 32 = 64.
    if (wanted == 0) return leave_out("finetune E5x equal to the sample's own left out");
    // The note's pitch value, and the one it should have.
    const int pitch = 12288 - (256 * (c.note - 1) + sample->transpose);
    // Note 49 at transpose 0 has pitch 0, which is period 6848; note 61 has -3072 and half that
    // period, 3424. With linear pitches, a wanted 64 is a quarter semitone up, a change of -64,
    // which E14 meets exactly.
    const double from = m.linear ? pitch : 6848 * std::exp2(pitch / 3072.0);
    const double to_semitones = semitones_of(m.linear, from) + wanted / 256.0;
    if (!listed[c.channel]) {
      // The list stays valid while cells are rewritten, since a slide written here has y of at
      // least 1 and so adds no E10, E20, X10 or X20.
      slides[c.channel] = fine_slides(song, c.channel);
      listed[c.channel] = true;
    }
    double off = 0;
    const FineSlide* best = nearest_slide(slides[c.channel], m.linear, from, to_semitones, off);
    if (!best) return stays("in a channel that repeats every fine portamento by its memory");
    // The largest linear slide is 15 x 16 = 240 units, so a wanted 256 is missed by 16/256,
    // exactly a 16th of a semitone; the small margin keeps rounding from rejecting that case.
    if (off > 1.0 / 16 + 1e-9) return stays("more than 15 fine-portamento steps from the sample's tuning");
    c.effect = best->effect;
    c.param = best->param;
    notes.add(off < 1e-9 ? "finetune E5x written as the fine portamento that tunes the note the same way on its first tick"
                         : "finetune E5x written as the nearest fine portamento, less than a 16th of a semitone off",
              where(p, r, c.channel));
  });
  // Cells that held only a finetune left out are no longer entries.
  for (tools::Pattern& p : m.patterns)
    for (auto& row : p.rows)
      std::erase_if(row, [](const tools::Cell& c) { return !c.note && !c.instrument && !c.volume && !c.effect; });
}

}  // namespace tracker
