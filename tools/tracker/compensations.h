#pragma once
// Where the module player defines a behaviour otherwise than the tracker a
// song comes from, the song can often be written so that it plays as the
// tracker plays it. Each function here makes up for one such difference in
// a module description (after a conversion has filled it), cell by cell,
// and records in `notes` what it changed and, where a cell was not free or
// the song's speed does not allow it, what stays different. Any converter
// can call them for the behaviours its format shares.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/tracker/module_walk.h"
#include "tools/writers/mxm_builder.h"

namespace tracker {

// One line per kind of change: "arpeggio written with its two offsets the
// other way round, so that it plays base, +y, +x (12 cells; first: pattern
// 0, row 4, channel 1)".
class Adjustments {
 public:
  // `unit` names what is counted: "cell", "sample".
  void add(const std::string& what, const std::string& where, const char* unit = "cell");
  bool empty() const { return kinds_.empty(); }
  std::vector<std::string> lines() const;

 private:
  struct Kind {
    std::uint64_t count = 0;
    std::string first;
    std::size_t order = 0;  // lines in the order the kinds first came up
    std::string unit;
  };
  std::map<std::string, Kind> kinds_;
};

// Arpeggio 0xy played base, +y, +x on a row's ticks (a tracker counting its
// ticks down): swapped to 0yx where every speed the row is played at is a
// multiple of 3, so that the player's own cycle of base, +x, +y starts each
// row afresh.
void arpeggio_counting_down(tools::Module& m, const ModuleVisits& visits, Adjustments& notes);

// A delayed note (ED) with an instrument starts at its sample's default
// volume: written into the cell's volume column where it is empty.
void delayed_note_default_volume(tools::Module& m, Adjustments& notes);

// Volume-column panning Cx meaning 16x: written as the panning effect 8 with
// 16x where the effect cell is free.
void volume_column_panning_by_16(tools::Module& m, Adjustments& notes);

// A key-off (note or K) on an instrument without a volume envelope silences
// the note on its own tick: a note cut on that tick is added (EC0 beside a
// key-off note, EC x instead of K x). `enveloped[i]` tells whether
// instrument i + 1 has a volume envelope in the song's own format.
void key_off_cuts_without_envelope(tools::Module& m, const ModuleVisits& visits,
                                   const std::vector<bool>& enveloped, Adjustments& notes);

// A pattern loop (E6x) whose channel sets no start row (E60) in its own
// pattern before it loops back to the start row set in an earlier pattern
// (the player starts each order's loops at row 0): an E60 is written on that
// row of the looping pattern where its effect cell is free, when every order
// that plays the pattern brings the same start row. The order list is taken
// in its order; a start row set on a row the loop's pattern has not, or
// different ones for one pattern, stay different (said).
void pattern_loop_start_kept(tools::Module& m, Adjustments& notes);

// A pattern loop (E6x) on its pattern's last row sends the next pattern, once
// the loop is done, to the loop's start row (not row 0): a pattern break to
// that row is written on the loop's row in a channel before the loop's (so
// that the loop's own jumps still win), where one has a free effect cell.
void pattern_loop_on_last_row(tools::Module& m, Adjustments& notes);

// A sample offset past the end of a sample without a loop plays nothing: the
// offset is replaced by a cut on the note's first tick.
void sample_offset_past_end_silent(tools::Module& m, const ModuleVisits& visits, Adjustments& notes);

// Finetune E5x tunes the note struck on its row to a finetune of 16 (x - 8)
// in 1/128 semitone, in place of its sample's own; the notes after it play
// at the sample's own tuning again, and without a note on its row it does
// nothing. The module has no such command, so the cell (kept as E5x by the
// conversion) is written as the fine portamento that moves the note by the
// difference on its first tick: E1y/E2y in steps of 16, X1y/X2y in steps
// of 4 pitch units (in Amiga pitch mode the nearest in the note's
// periods), exact where a step fits, otherwise the nearest within a 16th
// of a semitone (said). An E5x without a note, or on a note that plays no
// sample, is left out. Where none is
// near enough (more than 15 steps), where the channel repeats a fine
// portamento by its memory (E10, E20, X10, X20: the new parameter would
// change what they repeat), beside a tone portamento or where the note's
// instrument is not known, it stays as it is and does nothing (said).
// `finetunes[i][n - 1]` is the song's finetune of the sample that note n of
// instrument i + 1 plays.
void finetune_as_fine_slide(tools::Module& m, const ModuleVisits& visits,
                            const std::vector<std::array<std::int8_t, 96>>& finetunes, Adjustments& notes);

}  // namespace tracker
