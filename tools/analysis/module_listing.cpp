// The module listing: what an MXM module holds, in words and tables, read
// through the player's record views once the player's image check has
// passed it.
#include "tools/analysis/module_listing.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <vector>

#include "player/image_check.h"
#include "player/mxm_format.h"
#include "player/player.h"

namespace tools {

namespace {

using namespace player;

constexpr std::uint32_t kUploadSlice = 16;     // the card takes the sample block in 16-byte slices
constexpr std::uint32_t kFullFade = 32768;     // the fade-out volume of a note still held
constexpr std::uint32_t kPitClock = 1193182;   // PIT input clock, counts per second

// One line of an instrument's sample table: index, data width, points, loop,
// volume, panning, transpose, card start, loop and end addresses, voice mode.
constexpr const char* kSampleRow = "    %6s  %-6s  %7s  %-26s  %6s  %7s  %-21s  %10s  %6s  %6s  %4s\n";

// Appends printf-style formatted text.
__attribute__((format(printf, 2, 3))) void put(std::string& out, const char* format, ...) {
  // Two argument lists are needed because measuring the text uses the first one up and the second
  // call has to read the arguments again. `again` is copied before the first `vsnprintf`, while
  // `args` is still at its start.
  va_list args, again;
  va_start(args, format);
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  // Nothing is appended when the text is empty (0) or the format fails (negative). Otherwise the
  // string grows by one char more than the text, since `vsnprintf` also writes a closing zero, and
  // the last resize drops it again: 5 chars of text grow the string by 6, then cut it back to 5.
  if (n > 0) {
    const std::size_t at = out.size();
    out.resize(at + static_cast<std::size_t>(n) + 1);
    std::vsnprintf(out.data() + at, static_cast<std::size_t>(n) + 1, format, again);
    out.resize(at + static_cast<std::size_t>(n));
  }
  va_end(again);
}

std::string note_name(std::uint8_t note) {
  if (note == 0) return "---";
  if (note == kNoteKeyOff) return "===";
  static const char* const kNames[12] = {"C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"};
  // Notes count from 1, so one is taken off before splitting into name and octave: note 49 gives
  // index 48, 48 % 12 = 0 and 48 / 12 = 4, hence "C-4". The octave is a single character, a digit
  // for notes up to 120.
  const unsigned index = note - 1u;
  return std::string(kNames[index % 12]) + static_cast<char>('0' + index / 12);
}

// ---------------------------------------------------------------------------
// The image, read within its bounds.

struct Image {
  std::span<const std::uint8_t> bytes;
  bool inside(std::uint64_t offset, std::uint64_t count) const {
    // Written as a subtraction after the first test so that no sum can wrap: with 100 bytes,
    // offset 98 and count 4 fails because 4 > 2. An offset equal to the size passes with a count
    // of 0.
    return offset <= bytes.size() && count <= bytes.size() - offset;
  }
  // This and the two readers below do no bounds check of their own. A caller either asks `inside`
  // first or relies on the image check that `list_module` runs before it builds a `Lister`.
  const std::uint8_t* at(std::size_t offset) const { return bytes.data() + offset; }
  std::uint32_t u32(std::size_t offset) const { return read_u32(at(offset)); }
  std::uint8_t u8(std::size_t offset) const { return bytes[offset]; }
};

// ---------------------------------------------------------------------------
// Patterns, read entry by entry as the sequencer reads them.

struct Entry {
  std::uint8_t channel = 0;
  bool note_cells = false, volume_cell = false, effect_cell = false;
  std::uint8_t note = 0, instrument = 0, volume = 0, effect = 0, param = 0;
};

// One row of a pattern: its entries in ascending channel order.
struct Row {
  // Slots from `count` on keep what earlier rows left there, as `read_row` resets only the count
  // and the slots it fills. Loops over a row must stop at `count`.
  std::array<Entry, kMaxChannels> entries;
  unsigned count = 0;
};

// Reads the row at `at`: entries in strictly ascending channel order, each
// below the channel count, then the row's zero byte. An empty row costs one
// byte, whatever the channel count. Every read is bounds-checked; false when
// the row does not read that way. `at` moves past the row.
bool read_row(const Image& img, std::uint64_t& at, std::uint32_t channel_count, Row& row) {
  row.count = 0;
  // Starts below every channel number so that channel 0 is accepted as the first entry.
  int previous = -1;
  for (;;) {
    if (!img.inside(at, 1)) return false;
    const std::uint8_t flag = img.u8(at);
    if (flag == 0) break;
    const unsigned c = flag & kEntryChannelMask;
    // Besides checking the order, this bounds the write into `row.entries`: strictly rising
    // channels below `channel_count` can give at most `channel_count` entries. A channel that
    // appears twice is refused here too.
    if (static_cast<int>(c) <= previous || c >= channel_count) return false;
    previous = static_cast<int>(c);
    Entry& e = row.entries[row.count++];
    e = Entry{};
    e.channel = static_cast<std::uint8_t>(c);
    e.note_cells = flag & kEntryNote;
    e.volume_cell = flag & kEntryVolume;
    e.effect_cell = flag & kEntryEffect;
    const unsigned cells = entry_cell_bytes(flag);
    // One check covers the flag byte and all its cells, so the reads below go unchecked. It holds
    // only while `entry_cell_bytes` agrees with the `cell++` steps: two bytes for note and
    // instrument, one for volume, two for effect and parameter.
    if (!img.inside(at, 1 + cells)) return false;
    std::uint64_t cell = at + 1;
    if (e.note_cells) {
      e.note = img.u8(cell++);
      e.instrument = img.u8(cell++);
    }
    if (e.volume_cell) e.volume = img.u8(cell++);
    if (e.effect_cell) {
      e.effect = img.u8(cell++);
      e.param = img.u8(cell++);
    }
    // `at` moves only after a whole entry has been read, so on failure it is left at the entry
    // that did not read.
    at = cell;
  }
  ++at;
  return true;
}

bool sets_sync(const Entry& e) { return e.effect_cell && (e.effect == effect::set_sync || e.effect == effect::sync_nibble); }
bool row_sets_sync(const Row& row) {
  return std::any_of(row.entries.begin(), row.entries.begin() + row.count, sets_sync);
}

// A pattern as the listing needs it, read once however many orders name
// it: where its rows are and which of them set a sync value. Each pattern is
// listed from the image, so the listing holds no copy of the patterns.
struct PatternSummary {
  std::uint32_t offset = 0;  // file offset of the row count
  std::uint32_t rows = 0;
  std::uint64_t sync_rows = 0;
  // Where the rows that set a sync value are (row number, file offset), when
  // they are few enough for that to cost less than the pattern's own bytes;
  // otherwise every order naming the pattern reads it again, which then
  // costs less than the lines it lists.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> sync_at;
  bool reread = false;
};

// Reads the pattern at `offset` once for its rows and sync rows, and again
// to note where those are when that is worth it. False when the pattern does
// not read as a pattern, which the player's image check has ruled out for
// every pattern the order list names.
bool summarise_pattern(const Image& img, std::uint32_t offset, std::uint32_t channel_count, PatternSummary& p) {
  p = PatternSummary{};
  p.offset = offset;
  if (!img.inside(offset, 4)) return false;
  p.rows = img.u32(offset);
  const std::uint64_t first = std::uint64_t{offset} + pattern_offset::rows;
  std::uint64_t at = first;
  Row row;
  for (std::uint32_t r = 0; r < p.rows; ++r) {
    if (!read_row(img, at, channel_count, row)) return false;
    // Counts rows, not entries: a row in which three channels set a sync value adds one.
    if (row_sets_sync(row)) ++p.sync_rows;
  }
  // Compares the size of the noted positions with the pattern's row bytes. With 8-byte pairs, 64
  // rows that each hold one sync effect and nothing else take 64 * 4 = 256 bytes against 512 for
  // the positions, so the pattern is read again; one such row among 63 empty ones takes 67 bytes
  // against 8, so it is noted. `sizeof` does not evaluate `sync_at[0]`, so the empty vector is not
  // touched.
  p.reread = p.sync_rows * sizeof p.sync_at[0] > at - first;
  if (p.reread || p.sync_rows == 0) return true;
  p.sync_at.reserve(p.sync_rows);
  at = first;
  for (std::uint32_t r = 0; r < p.rows; ++r) {
    // Taken before `read_row`, which moves `at` on to the next row. The result of that call can be
    // ignored, since the first pass has already read the same bytes with success.
    const auto row_at = static_cast<std::uint32_t>(at);
    read_row(img, at, channel_count, row);
    if (row_sets_sync(row)) p.sync_at.emplace_back(r, row_at);
  }
  return true;
}

// ---------------------------------------------------------------------------
// The listing.

class Lister {
 public:
  // Reads the header without bounds checks, so the image must have passed the player's check. Both
  // arguments are kept by address and must outlive the lister. `read_patterns` has to succeed
  // before any listing method that uses `patterns_`: `syncs` and `pattern` look summaries up with
  // `at`, which throws for a missing one.
  Lister(const Image& img, const ListingOutput* output) : img_(img), output_(output) {
    song_length_ = img.u32(header_offset::song_length);
    channels_ = img.u32(header_offset::channel_count);
    instruments_ = img.u32(header_offset::instrument_count);
  }

  // Reads every pattern the order list names; false with a message when one
  // does not read (which the player's image check rules out).
  bool read_patterns(std::string& error) {
    for (std::uint32_t k = 0; k < song_length_; ++k) {
      const std::uint8_t number = order(k);
      // An order list of 3, 3, 5 reads pattern 3 once. Since pattern numbers are single bytes, the
      // map never holds more than 256 summaries.
      if (patterns_.count(number)) continue;
      if (!summarise_pattern(img_, pattern_offset(number), channels_, patterns_[number])) {
        error = "pattern " + std::to_string(number) + " does not read as a pattern";
        return false;
      }
    }
    return true;
  }

  void header(std::string& out, std::size_t file_bytes) const {
    const std::uint8_t speed = img_.u8(header_offset::initial_speed);
    const std::uint8_t tempo = img_.u8(header_offset::initial_tempo);
    const std::uint8_t flags = img_.u8(header_offset::flags);
    // The tempo must not be 0 here, and the period it gives must not be 0 on the next line, as
    // both are divisors.
    const std::uint32_t period = kTempoDividend / tempo;
    // Hundredths of a tick per second in whole numbers; adding half the period rounds to nearest.
    // A period of 23863 gives (119318200 + 11931) / 23863 = 5000, printed as 50.00. The product
    // still fits in 32 bits.
    const std::uint32_t per_second_x100 = (kPitClock * 100u + period / 2) / period;

    put(out, "MXM module, %zu bytes\n\nHeader\n", file_bytes);
    put(out, "  channels            %u\n", channels_);
    put(out, "  song length         %u orders\n", song_length_);
    put(out, "  restart position    %u (the order the song goes on with after its last order)\n",
        img_.u32(header_offset::restart_position));
    put(out, "  initial speed       %u ticks per row\n", speed);
    put(out, "  initial tempo       %u (%u PIT counts per tick, %u.%02u ticks per second)\n", tempo, period,
        per_second_x100 / 100, per_second_x100 % 100);
    put(out, "  global volume       not stored in the module: every song starts at 64 of 64, master volume 64\n");
    put(out, "  flags               0x%02X\n", flags);
    put(out, "    bit 0             %s\n",
        (flags & kFlagLinear) ? "set: linear pitch mode (1/256 semitone steps)" : "clear: Amiga pitch mode (periods)");
    put(out, "    bit 1             %s\n",
        (flags & kFlagKeepPanning) ? "set: a note with an instrument leaves the channel's panning alone"
                                   : "clear: a note with an instrument takes the sample's default panning");
    put(out, "    bit 2             %s\n",
        (flags & kFlagDeltaCoded) ? "set: the sample data are delta-coded (decoded at load)"
                                  : "clear: the sample data are stored as they are");
    if (flags & 0xF8) put(out, "    bits 3..7         0x%02X (not read by the player)\n", flags & 0xF8);
    // The limits are signed: in linear mode 0 is C-4 and larger values are lower notes, so the
    // notes above C-4 are negative.
    const std::int32_t pitch_min = static_cast<std::int32_t>(img_.u32(header_offset::pitch_min));
    const std::int32_t pitch_max = static_cast<std::int32_t>(img_.u32(header_offset::pitch_max));
    put(out, "  pitch limits        %d .. %d (%s; a larger value is a lower note)\n", pitch_min, pitch_max,
        (flags & kFlagLinear) ? "1/256 semitone, 0 = C-4" : "periods, 6848 = C-4");
    put(out, "  instruments         %u\n", instruments_);
    std::string numbers;
    // The map keeps its keys sorted, so the numbers come out ascending and without repeats,
    // whatever the order list's sequence.
    for (const auto& entry : patterns_) put(numbers, "%s%u", numbers.empty() ? "" : " ", entry.first);
    put(out, "  patterns            %zu named by the order list: %s\n", patterns_.size(), numbers.c_str());

    const std::uint32_t bytes8 = img_.u32(header_offset::sample8_bytes);
    const std::uint32_t words16 = img_.u32(header_offset::sample16_words);
    // Widened to 64 bits before doubling and adding, because two 32-bit header counts can exceed
    // 32 bits together.
    const std::uint64_t block = std::uint64_t{bytes8} + 2 * std::uint64_t{words16};
    put(out, "  sample data         %llu bytes at file offset %u: %u bytes of 8-bit data, %u 16-bit words\n",
        static_cast<unsigned long long>(block), img_.u32(header_offset::sample_data_offset), bytes8, words16);
    // A block of 100 bytes makes six whole slices (96 bytes) and leaves 4 that stay off the card.
    if (block % kUploadSlice)
      put(out, "                      (the last %llu bytes are not uploaded: the card takes whole 16-byte slices)\n",
          static_cast<unsigned long long>(block % kUploadSlice));
    out += "  initial panning    ";
    for (std::uint32_t c = 0; c < channels_; ++c) put(out, " %u", img_.u8(header_offset::initial_panning + c));
    out += " (channel 0 first; 0 = left, 255 = right)\n";
    put(out, "  unused fields       0x010 = 0x%08X, 0x01B = 0x%02X (not read by the player)\n", img_.u32(header_offset::reserved_10),
        img_.u8(header_offset::reserved_1b));
  }

  void order_list(std::string& out) const {
    put(out, "\nOrder list (%u orders; pattern numbers)\n", song_length_);
    for (std::uint32_t k = 0; k < song_length_; k += 16) {
      put(out, "  %3u:", k);
      // The bound cuts the last line short when the song length is not a multiple of 16: with 20
      // orders the second line holds orders 16 to 19.
      for (std::uint32_t j = k; j < std::min(k + 16, song_length_); ++j) put(out, " %3u", order(j));
      out += "\n";
    }
  }

  void instruments(std::string& out) const {
    put(out, "\nInstruments (%u; patterns name them in hex; an envelope has no on/off switch, one point holds)\n",
        instruments_);
    if (instruments_ == 0) out += "  none\n";
    // Division and multiplication run left to right, which rounds the block down to whole slices:
    // 100 bytes become 96. `sample_row` measures each sample's last byte against this figure, not
    // against the size stored in the file.
    const std::uint64_t uploaded = (std::uint64_t{img_.u32(header_offset::sample8_bytes)} +
                                    2 * std::uint64_t{img_.u32(header_offset::sample16_words)}) /
                                   kUploadSlice * kUploadSlice;
    for (std::uint32_t i = 0; i < instruments_; ++i) {
      const std::uint32_t offset = img_.u32(header_offset::instrument_table + kTableEntryBytes * i);
      const MxmInstrument ins{img_.at(offset)};
      const std::uint32_t samples = ins.sample_count();
      put(out, "  instrument %u (%02X), file offset %u, %u sample%s\n", i + 1, i + 1, offset, samples,
          samples == 1 ? "" : "s");
      put(out, "    keymap          %s\n", keymap(ins).c_str());
      // A fade-out of 0 is kept apart because the other branch divides by it. That division rounds
      // up, as a last partial step still takes a tick: 1000 per tick gives (32768 + 999) / 1000 =
      // 33 ticks.
      if (ins.fadeout() == 0)
        put(out, "    fade-out        0 (a released note keeps its level)\n");
      else
        put(out, "    fade-out        %u per tick after key-off (silent %u ticks after it)\n", ins.fadeout(),
            (kFullFade + ins.fadeout() - 1) / ins.fadeout());
      // The wave byte is masked with 3 where this table is indexed, so any stored value picks one
      // of the four names.
      static const char* const kWaves[4] = {"sine", "rising ramp", "square", "falling ramp"};
      put(out, "    auto-vibrato    %s%s, depth %u, rate %u per tick, sweep %u ticks\n",
          ins.autovib_depth() == 0 ? "none (depth 0): " : "", kWaves[ins.autovib_wave() & 3], ins.autovib_depth(),
          ins.autovib_rate(), ins.autovib_sweep());
      // The number passed along is the level at which the envelope changes nothing, 64 for volume
      // and 32 for panning. `envelope` uses it only to explain a one-point envelope that holds
      // exactly that level.
      put(out, "    volume env      %s\n", envelope(ins.volume_envelope(), 64, "volume unchanged").c_str());
      put(out, "    panning env     %s\n", envelope(ins.panning_envelope(), 32, "centre, panning unchanged").c_str());
      if (samples == 0) continue;
      put(out, kSampleRow, "sample", "data", "points", "loop (start..end)", "volume", "panning", "transpose (semitones)",
          "card start", "loop", "end", "mode");
      // Remarks about samples are gathered apart and added after the last row, so that they do not
      // break up the table.
      std::string notes;
      for (std::uint32_t s = 0; s < samples; ++s) sample_row(out, notes, s, ins.sample(s), uploaded);
      out += notes;
    }
  }

  void syncs(std::string& out) const {
    out += "\nSync values (effect S sets the whole parameter, EF its x), in order list order\n";
    // A flag rather than a look at `out`, because `flush` may empty `out` between rows.
    bool any = false;
    // Shared with `list_row` by reference: each caller must read the row into it before calling.
    Row row;
    auto list_row = [&](std::uint32_t k, std::uint32_t r) {
      // Entries lie in ascending channel order, so the last match is the highest channel. When
      // channels 2 and 5 both set a value in one row, the line for channel 2 gets the remark that
      // channel 5 sets it later.
      const Entry* last = nullptr;  // the highest channel's value stands
      for (unsigned e = 0; e < row.count; ++e)
        if (sets_sync(row.entries[e])) last = &row.entries[e];
      for (unsigned e = 0; e < row.count; ++e) {
        const Entry& entry = row.entries[e];
        if (!sets_sync(entry)) continue;
        if (!any) out += "  order   row  channel  effect  value\n";
        any = true;
        put(out, "  %5u %5u  %7u  %-6s  %5u", k, r, entry.channel, effect_text(entry).c_str(), entry.param);
        if (&entry != last) put(out, "  (channel %u sets it later in the same row)", last->channel);
        out += "\n";
      }
      flush(out);
    };
    for (std::uint32_t k = 0; k < song_length_; ++k) {
      const PatternSummary& p = patterns_.at(order(k));
      // Both branches list the same rows in the same order; they differ only in whether the
      // positions were kept or are found by reading the pattern through. A pattern without sync
      // rows takes the second branch with an empty list and costs nothing.
      if (p.reread) {
        // Before `::` the compiler looks only for namespaces and types, so this finds the
        // `pattern_offset` namespace and not the member function of the same name.
        std::uint64_t at = std::uint64_t{p.offset} + pattern_offset::rows;
        for (std::uint32_t r = 0; r < p.rows; ++r) {
          read_row(img_, at, channels_, row);
          list_row(k, r);
        }
      } else {
        for (const auto& [r, row_at] : p.sync_at) {
          // A copy, since `read_row` moves the position it is given and the noted one is needed
          // again when a later order names this pattern.
          std::uint64_t at = row_at;
          read_row(img_, at, channels_, row);
          list_row(k, r);
        }
      }
    }
    if (!any) out += "  none\n";
  }

  void pattern(std::string& out, std::uint8_t number) const {
    const PatternSummary& p = patterns_.at(number);
    std::string orders;
    // Collects every order position that names the pattern. A comma in the result means more than
    // one, which decides between "order" and "orders" below.
    for (std::uint32_t k = 0; k < song_length_; ++k)
      if (order(k) == number) put(orders, "%s%u", orders.empty() ? "" : ", ", k);
    put(out, "\nPattern %u: %u rows, file offset %u, at order%s %s\n", number, p.rows, p.offset,
        orders.find(',') == std::string::npos ? "" : "s", orders.c_str());
    unsigned width = 3;
    // Widens the row column for long patterns: a last row of 999 keeps width 3, 1000 gives 4 and
    // 10000 gives 5.
    for (std::uint32_t n = p.rows - 1; n >= 1000; n /= 10) ++width;
    std::string heading;
    put(heading, "%*s", static_cast<int>(width), "row");
    // "ch " and the padded number take 13 characters, the width of a cell such as "C-4 01 40 A0F",
    // so headings stand above their columns. The padding after the last channel is trimmed on the
    // next line.
    for (std::uint32_t c = 0; c < channels_; ++c) put(heading, " | ch %-10u", c);
    out += heading.substr(0, heading.find_last_not_of(' ') + 1) + "\n";
    std::uint64_t at = std::uint64_t{p.offset} + pattern_offset::rows;
    Row row;
    for (std::uint32_t r = 0; r < p.rows; ++r) {
      read_row(img_, at, channels_, row);
      put(out, "%*u", static_cast<int>(width), r);
      // Walks the stored entries alongside the channel columns, moving on only when an entry's
      // channel is reached. This relies on the ascending order that `read_row` enforces; an entry
      // out of order would block all those after it.
      unsigned e = 0;
      for (std::uint32_t c = 0; c < channels_; ++c) {
        out += " | ";
        if (e < row.count && row.entries[e].channel == c)
          out += cell_text(row.entries[e++]);
        else
          out += "--- .. .. ...";
      }
      out += "\n";
      // Done after each row, so the pending text stays near `kFlushBytes` however long the pattern
      // is.
      flush(out);
    }
  }

  void patterns(std::string& out) const {
    out += "\nPatterns\n";
    legend(out);
    for (const auto& entry : patterns_) pattern(out, entry.first);
  }

  static void legend(std::string& out) {
    out += "  each cell: note (=== key off), instrument (hex), volume byte (hex), effect and parameter (hex);\n"
           "  effects 0-9 and A-Z with two parameter digits, extended ones as Exy (command Ex, value y);\n"
           "  --- and .. mark empty cells\n";
  }

  std::uint32_t song_length() const { return song_length_; }

  // Hands what is made so far to the output once there is enough of it.
  void flush(std::string& out, std::size_t at_least = kFlushBytes) const {
    // Without an output the text simply piles up in `out`. The size test also keeps empty pieces
    // from being handed over when `at_least` is 1, as in the last call from `list_module`.
    if (!output_ || out.size() < at_least) return;
    (*output_)(out);
    out.clear();
  }
  static constexpr std::size_t kFlushBytes = 1u << 16;
  // `k` is not checked, so callers must keep it below the song length.
  std::uint8_t order(std::uint32_t k) const { return img_.u8(header_offset::order_table + k); }

 private:
  std::uint32_t pattern_offset(std::uint8_t number) const {
    return img_.u32(header_offset::pattern_table + kTableEntryBytes * number);
  }

  static std::string effect_text(const Entry& e) {
    std::string text;
    // An effect number from `kEffectCount` up prints the same dots as an empty cell.
    if (!e.effect_cell || e.effect >= kEffectCount) return "...";
    if (e.effect < effect::first_extended) {
      // Numbers 0 to 9 give digits and 10 onwards letters, so effect 15 with parameter 0x20 reads
      // "F20".
      const char command = static_cast<char>(e.effect < 10 ? '0' + e.effect : 'A' + (e.effect - 10));
      put(text, "%c%02X", command, e.param);
    } else if (e.param < 16) {
      put(text, "E%X%X", e.effect - effect::first_extended, e.param);
    } else {
      // An extended command's parameter holds x alone; a larger byte is shown whole.
      put(text, "E%X!%02X", e.effect - effect::first_extended, e.param);
    }
    return text;
  }

  static std::string cell_text(const Entry& e) {
    std::string text = e.note_cells ? note_name(e.note) : "---";
    // Instrument 0 prints as empty because instruments are numbered from 1, as in the instrument
    // headings.
    if (e.note_cells && e.instrument != 0)
      put(text, " %02X", e.instrument);
    else
      text += " ..";
    if (e.volume_cell)
      put(text, " %02X", e.volume);
    else
      text += " ..";
    return text + " " + effect_text(e);
  }

  // Runs of notes that play the same sample, "C-0..B-3 -> sample 0, ...".
  static std::string keymap(const MxmInstrument& ins) {
    auto target = [&](unsigned n) {
      const std::uint8_t s = ins.keymap(n);
      // An entry at or past the sample count names no sample; its raw value is shown so that it
      // can still be seen.
      return s < ins.sample_count() ? "sample " + std::to_string(s) : "no sample (entry " + std::to_string(s) + ")";
    };
    std::string text;
    unsigned first = 0;
    // Runs one step past the last note to close the final run; the test against `kKeymapNotes`
    // comes first, so `keymap(n)` is not read there. A run covers entries `first` to `n - 1`,
    // which are notes `first + 1` to `n`: if entries 0 to 47 share a sample, the run closes at n =
    // 48 as "C-0..B-3".
    for (unsigned n = 1; n <= kKeymapNotes; ++n) {
      if (n < kKeymapNotes && ins.keymap(n) == ins.keymap(first)) continue;
      if (!text.empty()) text += ", ";
      if (first == 0 && n == kKeymapNotes)
        text += "all notes";
      else if (n - 1 == first)
        text += note_name(static_cast<std::uint8_t>(first + 1));
      else
        text += note_name(static_cast<std::uint8_t>(first + 1)) + ".." + note_name(static_cast<std::uint8_t>(n));
      text += " -> " + target(first);
      first = n;
    }
    return text;
  }

  // Points as tick:value from the trigger, then the sustain and loop the
  // walk actually takes, then the raw point numbers.
  static std::string envelope(const MxmEnvelope& env, unsigned neutral, const char* neutral_meaning) {
    std::string text;
    const unsigned end = env.end();
    // `end` is the number of the last point, not a count, so 0 means a single point and `end + 1`
    // is the number of points.
    if (end == 0) {
      put(text, "1 point, holds %u", env.value(0));
      if (env.value(0) == neutral) put(text, " (%s)", neutral_meaning);
    } else {
      put(text, "%u points, tick:value", end + 1);
      std::uint32_t tick = 0;
      for (unsigned p = 0; p <= end; ++p) {
        put(text, " %u:%u", tick, env.value(p));
        // A point's length is the ticks to the next one, so ticks are running sums: lengths 10 and
        // 20 put the first three points at 0, 10 and 30. The last point's length is added but
        // never shown.
        tick += env.length(p);
      }
      const unsigned loop_end = env.loop_end();
      // A loop is reported only when its end lies before the last point, that point lasts more
      // than one tick and the loop start is a different point. Stored numbers that fail this still
      // appear in the closing brackets.
      const bool loops = loop_end < end && env.length(loop_end) > 1 && env.loop_start() != loop_end;
      if (env.sustain() < end)
        put(text, "; sustain at point %u", env.sustain());
      else
        text += "; no sustain";
      if (loops)
        put(text, "; loop from point %u back to point %u", loop_end, env.loop_start());
      else
        text += "; no loop";
    }
    put(text, " [end %u, sustain %u, loop %u..%u]", end, env.sustain(), env.loop_start(), env.loop_end());
    return text;
  }

  // A card address as a point number counted from card address 0, and the
  // byte address of that point.
  static std::uint64_t point_index(std::uint32_t address, bool sixteen) {
    address &= 0xFFFFF;  // only the low 20 bits reach the card
    // For 16-bit data the two bank bits move down by one, bit 17 is dropped and the low 17 bits
    // stay. Address 0x40010 becomes 0x20000 | 0x10 = point 0x20010, whose first byte is at
    // 0x40020. An 8-bit address is already its point number.
    return sixteen ? ((address & 0xC0000u) >> 1) | (address & 0x1FFFFu) : address;
  }

  void sample_row(std::string& out, std::string& notes, std::uint32_t index, const MxmSample& s,
                  std::uint64_t uploaded) const {
    const std::uint8_t mode = s.voice_mode();
    const bool sixteen = mode & kModeSixteenBit;
    const bool loops = mode & kModeLoop;
    // Signed, so that an end or loop address before the start gives a negative difference instead
    // of a huge one.
    const auto start = static_cast<long long>(point_index(s.start_address(), sixteen));
    const auto loop = static_cast<long long>(point_index(s.loop_address(), sixteen));
    const auto end = static_cast<long long>(point_index(s.end_address(), sixteen));
    // A looping voice turns back at the end address; one that does not loop
    // stops on it, having played it.
    const long long points = loops ? end - start : end - start + 1;
    std::string loop_text = "none";
    if (loops) {
      loop_text = (mode & kModeBidirectional) ? "bidirectional " : "forward ";
      loop_text += std::to_string(loop - start) + ".." + std::to_string(end - start);
    }
    const std::int16_t transpose = s.transpose();
    // Negation happens in `int`, so even -32768 has a magnitude. The sign is printed on its own,
    // because whole-number division would lose it for values under one semitone: -128 gives 50
    // hundredths and prints "-0.50".
    const unsigned magnitude = static_cast<unsigned>(transpose < 0 ? -transpose : transpose);
    const unsigned hundredths = (magnitude * 100 + 128) / 256;  // of a semitone, rounded
    char semitones[32];
    std::snprintf(semitones, sizeof semitones, "%c%u.%02u", transpose < 0 ? '-' : '+', hundredths / 100,
                  hundredths % 100);
    char transpose_text[48];
    std::snprintf(transpose_text, sizeof transpose_text, "%+6d (%s)", transpose, semitones);
    char address[3][16], mode_text[8];
    std::snprintf(address[0], sizeof address[0], "%06X", s.start_address());
    std::snprintf(address[1], sizeof address[1], "%06X", s.loop_address());
    std::snprintf(address[2], sizeof address[2], "%06X", s.end_address());
    std::snprintf(mode_text, sizeof mode_text, "0x%02X", mode);
    put(out, kSampleRow, std::to_string(index).c_str(), sixteen ? "16-bit" : "8-bit", std::to_string(points).c_str(),
        loop_text.c_str(), std::to_string(s.default_volume()).c_str(), std::to_string(s.default_panning()).c_str(),
        transpose_text, address[0], address[1], address[2], mode_text);

    if (end < start) put(notes, "    sample %u: its end address lies before its start address\n", index);
    // The last byte the sample's end point occupies: a 16-bit point n covers bytes 2n and 2n + 1.
    // It is an index while `uploaded` is a count, so equality already lies past the data.
    const std::uint64_t last_byte = sixteen ? 2 * static_cast<std::uint64_t>(end) + 1 : static_cast<std::uint64_t>(end);
    if (last_byte >= uploaded)
      put(notes, "    sample %u: reaches past the %llu bytes of sample data on the card\n", index,
          static_cast<unsigned long long>(uploaded));
    // XOR leaves the bits in which the two addresses differ, and the mask keeps the bank bits, so
    // the result is non-zero just when start and end lie in different banks.
    if (sixteen && ((s.start_address() ^ s.end_address()) & 0xC0000u))
      put(notes, "    sample %u: a 16-bit sample that crosses a 256 KiB bank of card memory\n", index);
    if ((mode & kModeBidirectional) && !loops)
      put(notes, "    sample %u: bidirectional bit set without the loop bit (no loop)\n", index);
    if (mode & ~(kModeSixteenBit | kModeLoop | kModeBidirectional))
      put(notes, "    sample %u: voice mode bits 0x%02X beyond 16-bit, loop and bidirectional\n", index,
          mode & ~(kModeSixteenBit | kModeLoop | kModeBidirectional));
  }

  const Image& img_;
  std::uint32_t song_length_ = 0, channels_ = 0, instruments_ = 0;
  std::map<std::uint8_t, PatternSummary> patterns_;  // every pattern the order list names
  const ListingOutput* output_ = nullptr;             // where the text goes as it is made, if anywhere
};

}  // namespace

std::string list_module(const std::string& name, std::span<const std::uint8_t> image, const ListingOptions& options,
                        const ListingOutput& output) {
  const Image img{image};
  // Must come before the `Lister` is built, whose constructor already reads header fields without
  // checks.
  const std::string problem = module_image_problem(image.data(), image.size());
  if (!problem.empty()) return name + ": " + problem;
  Lister lister(img, &output);
  std::string error;
  if (!lister.read_patterns(error)) return name + ": " + error;
  if (options.order && *options.order >= lister.song_length())
    return name + ": order " + std::to_string(*options.order) + " is not in the song (it has orders 0.." +
           std::to_string(lister.song_length() - 1) + ")";

  // The listing opens with the name, so its first line runs on into the header's "MXM module,
  // ...".
  std::string out = name + ": ";
  lister.header(out, image.size());
  lister.order_list(out);
  lister.instruments(out);
  lister.syncs(out);
  // A chosen order wins over `options.patterns`: with both set, only the pattern at that order is
  // listed.
  if (options.order) {
    out += "\nPattern at order " + std::to_string(*options.order) + "\n";
    lister.legend(out);
    lister.pattern(out, lister.order(*options.order));
  } else if (options.patterns) {
    lister.patterns(out);
  }
  // Hands over whatever is left, however short; without it the text since the last flush would be
  // lost.
  lister.flush(out, 1);
  return {};
}

ModuleListing list_module(const std::string& name, std::span<const std::uint8_t> image,
                          const ListingOptions& options) {
  ModuleListing result;
  // The fourth argument selects the overload above, which hands over its pieces in order for
  // joining here. The lister keeps only a pointer to this callback, which lasts until the call
  // returns.
  result.error = list_module(name, image, options, [&result](std::string_view text) { result.text += text; });
  if (!result.error.empty()) result.text.clear();
  return result;
}

}  // namespace tools
