#include "tools/tracker/sync_cues.h"

#include <algorithm>
#include <map>
#include <optional>

namespace tracker {
namespace {

namespace effect = tools::effect;

std::string at_line(const Cue& c) { return c.line ? "line " + std::to_string(c.line) + ": " : std::string(); }
std::string position(const Cue& c) { return "order " + std::to_string(c.order) + " row " + std::to_string(c.row); }

// Text in double quotes.
std::string quoted(std::string_view text) {
  std::string out(1, '"');
  out.append(text).push_back('"');
  return out;
}

// A decimal number of at most `max`; false when `text` is not one.
bool decimal(std::string_view text, std::uint64_t max, std::uint64_t& out) {
  if (text.empty() || text.size() > 10) return false;
  out = 0;
  for (char ch : text) {
    if (ch < '0' || ch > '9') return false;
    out = out * 10 + static_cast<unsigned>(ch - '0');
  }
  return out <= max;
}

// The sync value a row's cells set, and the channel that sets it (the
// highest channel's S or EF stands).
struct RowSync {
  std::optional<std::uint8_t> value;
  unsigned channel = 0;
};
RowSync row_sync(const std::vector<tools::Cell>& row) {
  RowSync out;
  for (const tools::Cell& c : row) {
    if (!c.effect || (*c.effect != effect::S && *c.effect != effect::sync_nibble)) continue;
    if (out.value && c.channel < out.channel) continue;
    out.value = *c.effect == effect::S ? c.param : static_cast<std::uint8_t>(c.param & 0x0F);
    out.channel = c.channel;
  }
  return out;
}

bool effect_free(const tools::Cell& c) { return !c.effect || (*c.effect == 0 && c.param == 0); }

// Puts a cue into a row; false when no channel has a free effect cell.
bool put_cue(std::vector<tools::Cell>& row, std::uint32_t channels, std::uint8_t value) {
  for (std::uint32_t ch = 0; ch < channels; ++ch) {
    auto cell = std::find_if(row.begin(), row.end(), [&](const tools::Cell& c) { return c.channel == ch; });
    if (cell == row.end()) {
      row.push_back({.channel = static_cast<std::uint8_t>(ch), .effect = effect::S, .param = value});
      return true;
    }
    if (effect_free(*cell)) {
      cell->effect = effect::S;
      cell->param = value;
      return true;
    }
  }
  return false;
}

}  // namespace

CueParse parse_cues(std::string_view text) {
  CueParse out;
  unsigned line_number = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++line_number;
    if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    // Words separated by blanks (a file from another system may end its lines with CR).
    std::vector<std::string_view> words;
    for (std::size_t i = 0; i < line.size();) {
      if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
        ++i;
        continue;
      }
      std::size_t j = i;
      while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') ++j;
      words.push_back(line.substr(i, j - i));
      i = j;
    }
    if (words.empty()) continue;
    const std::string where = "line " + std::to_string(line_number) + ": ";
    auto refuse = [&](const std::string& why) {
      out.cues.clear();
      out.error = where + why;
      return out;
    };
    if (words.size() != 2) return refuse("a cue is ORDER:ROW VALUE, not " + quoted(line));
    const std::size_t colon = words[0].find(':');
    std::uint64_t order = 0, row = 0, value = 0;
    if (colon == std::string_view::npos || !decimal(words[0].substr(0, colon), 0xFFFFFFFF, order) ||
        !decimal(words[0].substr(colon + 1), 0xFFFFFFFF, row))
      return refuse(quoted(words[0]) + " is not ORDER:ROW (two decimal numbers)");
    if (!decimal(words[1], 255, value)) return refuse("the value " + quoted(words[1]) + " is not 0..255");
    out.cues.push_back({static_cast<std::uint32_t>(order), static_cast<std::uint32_t>(row),
                        static_cast<std::uint8_t>(value), line_number});
  }
  return out;
}

std::string format_cues(const std::vector<Cue>& cues) {
  std::string out;
  for (const Cue& c : cues)
    out += std::to_string(c.order) + ":" + std::to_string(c.row) + " " + std::to_string(c.value) + "\n";
  return out;
}

namespace {

// The new cues of an order, (row, value) in row order.
using CueKey = std::vector<std::pair<std::uint32_t, std::uint8_t>>;

// The cues go into copies of the order list and the patterns, which take
// the module's place only when every cue has found its place (the samples,
// most of a module's size, are not copied).
class CuePlacement {
 public:
  explicit CuePlacement(const tools::Module& m) : orders_(m.orders), patterns_(m.patterns), channels_(m.channels) {}

  // An empty string, or why a cue has no place.
  std::string place(const std::vector<Cue>& cues) {
    for (const Cue& c : cues)
      if (std::string error = take(c); !error.empty()) return error;
    std::map<std::uint8_t, std::vector<std::uint32_t>> players;  // pattern -> orders
    for (std::uint32_t k = 0; k < orders_.size(); ++k) players[orders_[k]].push_back(k);
    for (const auto& [pattern, orders] : players)
      if (std::string error = write_pattern(pattern, orders); !error.empty()) return error;
    return {};
  }

  void commit(tools::Module& m) {
    m.orders = std::move(orders_);
    m.patterns = std::move(patterns_);
  }

 private:
  // A cue checked against the song and the cues before it; kept among its
  // order's pending cues unless its row sets its value already.
  std::string take(const Cue& c) {
    if (c.order >= orders_.size())
      return at_line(c) + "order " + std::to_string(c.order) + " is beyond the song, whose orders are 0 to " +
             std::to_string(orders_.size() - 1);
    const tools::Pattern& p = patterns_.at(orders_[c.order]);
    if (c.row >= p.row_count())
      return at_line(c) + position(c) + ": pattern " + std::to_string(orders_[c.order]) + " has rows 0 to " +
             std::to_string(p.row_count() - 1);
    std::vector<Cue>& mine = pending_[c.order];
    const bool repeated = std::find_if(mine.begin(), mine.end(), [&](const Cue& o) { return o.row == c.row; }) != mine.end();
    const RowSync now = row_sync(p.rows[c.row]);
    if (now.value && *now.value == c.value && !repeated) return {};
    if (now.value && !repeated)
      return at_line(c) + position(c) + " already sets sync value " + std::to_string(*now.value) + " (channel " +
             std::to_string(now.channel) + ")";
    for (const Cue& o : mine)
      if (o.row == c.row && o.value != c.value)
        return at_line(c) + position(c) + " has a cue for sync value " + std::to_string(o.value) + " already (line " +
               std::to_string(o.line) + ")";
    if (!repeated) mine.push_back(c);
    return {};
  }

  CueKey key_of(std::uint32_t order) const {
    CueKey key;
    if (auto it = pending_.find(order); it != pending_.end())
      for (const Cue& c : it->second) key.emplace_back(c.row, c.value);
    std::sort(key.begin(), key.end());
    return key;
  }

  // Orders that play the same pattern with the same new cues share its new
  // form. While some order plays the pattern unchanged it stays as it is and
  // every group of orders with cues gets a copy; otherwise one group takes
  // the pattern itself.
  std::string write_pattern(std::uint8_t pattern, const std::vector<std::uint32_t>& orders) {
    std::map<CueKey, std::vector<std::uint32_t>> groups;
    for (std::uint32_t k : orders) groups[key_of(k)].push_back(k);
    bool original_taken = groups.count({}) != 0;  // some order plays it untouched
    for (const auto& [key, group] : groups) {
      if (key.empty()) continue;
      std::size_t target = pattern;
      if (original_taken) {
        if (patterns_.size() >= 256) {
          const Cue& c = pending_[group.front()].front();
          return at_line(c) + position(c) + ": pattern " + std::to_string(pattern) +
                 " is played at other orders too, and a copy for this one would be the 257th pattern";
        }
        target = patterns_.size();
        patterns_.push_back(patterns_[pattern]);
        for (std::uint32_t k : group) orders_[k] = static_cast<std::uint8_t>(target);
      }
      original_taken = true;
      for (const Cue& c : pending_[group.front()])
        if (!put_cue(patterns_[target].rows[c.row], channels_, c.value))
          return at_line(c) + position(c) + ": no channel has a free effect cell on this row for sync value " +
                 std::to_string(c.value);
    }
    return {};
  }

  decltype(tools::Module::orders) orders_;
  decltype(tools::Module::patterns) patterns_;
  decltype(tools::Module::channels) channels_;
  // The cues of each order that its rows do not set already.
  std::map<std::uint32_t, std::vector<Cue>> pending_;
};

}  // namespace

std::string place_cues(tools::Module& m, const std::vector<Cue>& cues) {
  CuePlacement placement(m);
  if (std::string error = placement.place(cues); !error.empty()) return error;
  placement.commit(m);
  return {};
}

void remove_syncs(tools::Module& m) {
  for (tools::Pattern& p : m.patterns)
    for (std::vector<tools::Cell>& row : p.rows) {
      for (tools::Cell& c : row)
        if (c.effect && (*c.effect == effect::S || *c.effect == effect::sync_nibble)) {
          c.effect.reset();
          c.param = 0;
        }
      std::erase_if(row, [](const tools::Cell& c) {
        return c.note == tools::kNoNote && c.instrument == 0 && !c.volume && !c.effect;
      });
    }
}

std::vector<Cue> module_cues(const tools::Module& m) {
  std::vector<Cue> out;
  for (std::uint32_t k = 0; k < m.orders.size(); ++k) {
    const tools::Pattern& p = m.patterns.at(m.orders[k]);
    for (std::uint32_t r = 0; r < p.row_count(); ++r)
      if (const RowSync s = row_sync(p.rows[r]); s.value) out.push_back({k, r, *s.value, 0});
  }
  return out;
}

}  // namespace tracker
