/*
 * Follows the order list row by row without making sound and notes, for each row visited, the kind
 * of speed and the instruments in force. Each step records the row first, then takes its notes and
 * effects, then moves on, so a row is noted with what earlier rows left behind. The walk ends at a
 * repeated state, at the row limit, or where no valid order follows.
 */
#include "tools/tracker/module_walk.h"

#include <array>
#include <set>
#include <tuple>

namespace tracker {
namespace {

namespace effect = player::effect;

constexpr std::uint8_t kSeveral = 0xFF;

struct Walk {
  const tools::Module& m;
  ModuleVisits visits;
  std::uint32_t order = 0, row = 0;
  // -1 means no cell of this row asked for a jump; next_row counts only when this is set.
  std::int64_t next_order = -1;
  std::uint32_t next_row = 0;
  std::uint8_t speed;
  std::array<std::uint8_t, 32> loop_count{}, loop_row{};
  std::array<std::uint8_t, 32> chosen{};   // the instrument number last given
  std::array<std::uint8_t, 32> sounding{};  // the instrument whose sample plays

  explicit Walk(const tools::Module& module) : m(module), speed(module.speed) {
    for (const tools::Pattern& p : m.patterns) visits.emplace_back(p.row_count());
  }

  void record(std::uint32_t pattern) {
    RowVisits& v = visits[pattern][row];
    (speed % 3 == 0 ? v.by_three : v.other_speed) = true;
    if (v.instrument.empty()) {
      v.instrument.assign(sounding.begin(), sounding.begin() + m.channels);
      return;
    }
    // Once marked as several, a channel stays so on later visits.
    for (std::uint32_t c = 0; c < m.channels; ++c)
      if (v.instrument[c] != sounding[c]) v.instrument[c] = kSeveral;
  }

  void trigger(const tools::Cell& c) {
    const std::uint8_t ch = c.channel;
    if (c.instrument >= 1 && c.instrument <= m.instruments.size()) chosen[ch] = c.instrument;
    if (chosen[ch] == 0 || c.note == 0 || c.note > 96 || c.instrument == 0) return;
    const bool porta = c.effect == effect::tone_porta || c.effect == effect::tone_porta_volslide ||
                       (c.volume && *c.volume >= 0xF0);
    // A slide to a note keeps the old sample playing, so the new number is chosen but not yet
    // sounding.
    if (porta) return;
    const tools::Instrument& ins = m.instruments[chosen[ch] - 1u];
    if (ins.keymap[c.note - 1u] < ins.samples.size()) sounding[ch] = chosen[ch];
  }

  void row_effect(const tools::Cell& c) {
    if (!c.effect) return;
    const std::uint8_t e = *c.effect, p = c.param, ch = c.channel;
    if (e == effect::position_jump) {
      next_order = p;
      next_row = 0;
    } else if (e == effect::pattern_break) {
      // A jump earlier in the row keeps its order, and the break only adds the row. The parameter
      // reads as decimal digits: 0x32 gives row 32.
      if (next_order == -1) next_order = order + 1;
      next_row = 10u * (p >> 4) + (p & 15);
    } else if (e == effect::speed_tempo && p >= 1 && p < 32) {
      speed = p;
    } else if (e == effect::pattern_loop) {
      // With parameter 2 the count goes 1, 2 and back each time, then 3 passes on: the section
      // plays three times.
      if (p == 0) {
        loop_row[ch] = static_cast<std::uint8_t>(row);
      } else if (++loop_count[ch] <= p) {
        next_row = loop_row[ch];
        next_order = order;
      } else {
        loop_count[ch] = 0;
        loop_row[ch] = static_cast<std::uint8_t>(row + 1);
      }
    }
  }

  // Moves to the next row; false when the song has nowhere to go.
  bool advance(std::uint32_t rows) {
    ++row;
    if (next_order == -1 && row < rows) return true;
    if (next_order == -1) {
      next_order = order + 1;
      next_row = 0;
    }
    // Loop counts survive a jump within the same order, which is how a pattern loop keeps
    // counting. This is compared before the wrap to the restart position.
    if (next_order != order) loop_count.fill(0), loop_row.fill(0);
    std::uint64_t target = static_cast<std::uint64_t>(next_order);
    if (target >= m.orders.size()) target = m.restart;
    order = static_cast<std::uint32_t>(target);
    row = next_row;
    next_order = -1;
    next_row = 0;
    return order < m.orders.size() && m.orders[order] < m.patterns.size();
  }

  void run(std::uint64_t most_rows) {
    using State = std::tuple<std::uint32_t, std::uint32_t, std::uint8_t, std::array<std::uint8_t, 32>,
                             std::array<std::uint8_t, 32>, std::array<std::uint8_t, 32>>;
    std::set<State> seen;
    if (m.orders.empty() || m.orders[0] >= m.patterns.size()) return;
    for (std::uint64_t n = 0; n < most_rows; ++n) {
      const std::uint32_t pattern = m.orders[order];
      const tools::Pattern& p = m.patterns[pattern];
      if (row >= p.row_count()) row = 0;  // a break beyond the pattern (the player's own rule aside)
      // States are compared at row 0 only; a song that keeps breaking into later rows ends at
      // most_rows instead.
      if (row == 0 && !seen.insert({order, row, speed, loop_count, loop_row, sounding}).second) return;
      record(pattern);
      for (const tools::Cell& c : p.rows[row]) trigger(c);
      for (const tools::Cell& c : p.rows[row]) row_effect(c);
      if (!advance(p.row_count())) return;
    }
  }
};

}  // namespace

ModuleVisits walk_module(const tools::Module& m, std::uint64_t most_rows) {
  Walk w(m);
  w.run(most_rows);
  return std::move(w.visits);
}

}  // namespace tracker
