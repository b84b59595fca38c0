// The MXM builder: lays a module description out as an MXM file.
#include "tools/writers/mxm_builder.h"

#include <algorithm>
#include <string>

#include "player/mxm_format.h"

namespace tools {

namespace {

using namespace player;

constexpr std::uint32_t kCardMemoryBytes = 1u << 20;
constexpr std::uint32_t kBankBytes = 1u << 18;  // a 16-bit sample stays inside one 256 KiB bank
constexpr std::uint32_t kUploadSlice = 16;      // the loader uploads whole 16-byte slices

// Stores the low byte first: 0x012345 becomes 45 23 01. The three bytes must already exist, which
// build() ensures by sizing the instrument's whole record before it fills in sample addresses.
void put_u24(std::vector<std::uint8_t>& file, std::size_t offset, std::uint32_t value) {
  file[offset] = static_cast<std::uint8_t>(value);
  file[offset + 1] = static_cast<std::uint8_t>(value >> 8);
  file[offset + 2] = static_cast<std::uint8_t>(value >> 16);
}

// Every refusal in this builder goes through here, so callers can catch the one type
// MxmBuildError.
[[noreturn]] void fail(const std::string& what) { throw MxmBuildError(what); }

// The points a sample stores: up to its loop end when it loops, then one
// guard point, so that the card's interpolation towards the point after the
// last one reads what the sample plays next (the loop start for a forward
// loop, the last point itself otherwise).
std::vector<std::int16_t> stored_points(const Sample& s, const std::string& name) {
  if (s.points.empty()) fail(name + ": a sample needs at least one point");
  std::vector<std::int16_t> out;
  if (s.loop == Loop::none) {
    out = s.points;
    out.push_back(s.points.back());
    return out;
  }
  if (s.loop_end > s.points.size() || s.loop_start >= s.loop_end)
    fail(name + ": loop must satisfy loop_start < loop_end <= number of points");
  // Points after the loop end are never played and are dropped. With points 10, 20, 30, 40 and a
  // loop from 1 to 3, a forward loop stores 10, 20, 30, 20 and a bidirectional one 10, 20, 30, 30.
  out.assign(s.points.begin(), s.points.begin() + s.loop_end);
  out.push_back(s.loop == Loop::forward ? s.points[s.loop_start] : s.points[s.loop_end - 1]);
  return out;
}

// A bidirectional loop needs both loop bits.
std::uint8_t voice_mode(const Sample& s) {
  std::uint8_t mode = s.sixteen_bit ? kModeSixteenBit : 0;
  if (s.loop == Loop::forward) mode |= kModeLoop;
  if (s.loop == Loop::bidirectional) mode |= kModeLoop | kModeBidirectional;
  return mode;
}

// The sample data block and where each sample landed in it.
struct SampleBlock {
  // Stays empty when only the sizes are worked out; otherwise it is as long as `size` after each
  // sample is placed.
  std::vector<std::uint8_t> bytes;
  std::uint64_t size = 0;
  // Counts the padding too: the two parts together cover the whole block, because the 16-bit part
  // is found right behind the 8-bit one.
  std::uint32_t sample8_bytes = 0;
  std::uint32_t sample16_words = 0;
  // Indexed by instrument, then by sample within it, both from 0.
  std::vector<std::vector<SampleLayout>> samples;
};

// Lays the samples out in the block: the 8-bit ones first (a point's card
// address is its byte offset), then the 16-bit ones from an even address,
// each inside one 256 KiB bank, and the block padded to whole upload slices.
class SampleLayOut {
 public:
  SampleLayOut(const std::vector<Instrument>& instruments, bool with_data)
      : instruments_(instruments), with_data_(with_data) {
    block_.samples.resize(instruments.size());
    for (std::size_t i = 0; i < instruments.size(); ++i) block_.samples[i].resize(instruments[i].samples.size());
  }

  // Makes two passes over the instruments, one for each width. The 8-bit pass must finish first,
  // because the size it leaves is where the 16-bit part begins. The block is moved out at the end,
  // so an object is good for one run.
  SampleBlock run() {
    for_each_sample(false, [&](const Sample& sample, std::size_t i, std::size_t s) { place8(sample, i, s); });
    const bool any16 = std::any_of(instruments_.begin(), instruments_.end(), [](const Instrument& ins) {
      return std::any_of(ins.samples.begin(), ins.samples.end(), [](const Sample& s) { return s.sixteen_bit; });
    });
    if (any16) {
      // The 16-bit data start at an even card address.
      if (block_.size % 2) grow(block_.size + 1);
      // Taken after the evening-up, so a pad byte belongs to the 8-bit part: 7 bytes of 8-bit data
      // give 8 here.
      block_.sample8_bytes = static_cast<std::uint32_t>(block_.size);
      for_each_sample(true, [&](const Sample& sample, std::size_t i, std::size_t s) { place16(sample, i, s); });
    }
    // Whole upload slices, so that no point is left behind.
    grow((block_.size + kUploadSlice - 1) / kUploadSlice * kUploadSlice);
    // Measuring alone does not throw: the caller gets the oversized total and can judge by how
    // much it is over. The two part sizes are left unset in that case.
    if (block_.size > kCardMemoryBytes) {
      if (with_data_) fail("the sample data do not fit in the card's 1 MiB");
      return std::move(block_);
    }
    // The final padding goes to whichever part comes last. With 8 bytes of 8-bit and 12 of 16-bit
    // data, 20 is rounded up to 32 and the 16-bit part is 12 words; with 21 bytes of 8-bit data
    // alone, the 8-bit part is 32.
    if (any16)
      block_.sample16_words = static_cast<std::uint32_t>((block_.size - block_.sample8_bytes) / 2);
    else
      block_.sample8_bytes = static_cast<std::uint32_t>(block_.size);
    return std::move(block_);
  }

 private:
  static std::string name_of(std::size_t i, std::size_t s) {
    return "instrument " + std::to_string(i + 1) + " sample " + std::to_string(s);
  }
  // The points stored: up to the loop end, and one guard point.
  static std::uint64_t stored_count(const Sample& s) {
    // Must agree with the number of points stored_points() returns, or the measured size and the
    // real data would drift apart. The sum is made in 64 bits so that the extra point cannot wrap
    // it.
    return static_cast<std::uint64_t>(s.loop == Loop::none ? s.points.size() : s.loop_end) + 1;
  }
  // The loop and end addresses from the start address, in the sample's own
  // points.
  static void set_addresses(SampleLayout& l, const Sample& sample, std::uint32_t start) {
    // The end address means different things. Four unlooped points from 100 end at 103, the last
    // real point, with the guard at 104. A loop from 1 to 3 gives loop address 101 and end address
    // 103, which is the guard point itself.
    l.start_address = start;
    if (sample.loop == Loop::none) {
      l.loop_address = start;
      l.end_address = start + static_cast<std::uint32_t>(sample.points.size()) - 1;
    } else {
      l.loop_address = start + sample.loop_start;
      l.end_address = start + sample.loop_end;
    }
    l.voice_mode = voice_mode(sample);
  }

  // Every sample of one width, in instrument and sample order.
  template <typename Place>
  void for_each_sample(bool sixteen_bit, Place place) {
    for (std::size_t i = 0; i < instruments_.size(); ++i)
      for (std::size_t s = 0; s < instruments_[i].samples.size(); ++s)
        if (instruments_[i].samples[s].sixteen_bit == sixteen_bit) place(instruments_[i].samples[s], i, s);
  }

  // The block grows to `size` bytes; the data follow only when asked for.
  void grow(std::uint64_t size) {
    // `size` is the position the next sample is placed at, kept up with or without data. The new
    // bytes are zero, so gaps and padding read as silence.
    block_.size = size;
    if (with_data_) block_.bytes.resize(size, 0);
  }
  // Repeats the tests of stored_points(), which does not run when only sizes are wanted.
  // set_addresses() relies on them: an empty sample would make its "size - 1" wrap.
  static void check_loop(const Sample& s, std::size_t i, std::size_t k) {
    if (s.points.empty()) fail(name_of(i, k) + ": a sample needs at least one point");
    if (s.loop != Loop::none && (s.loop_end > s.points.size() || s.loop_start >= s.loop_end))
      fail(name_of(i, k) + ": loop must satisfy loop_start < loop_end <= number of points");
  }

  void place8(const Sample& sample, std::size_t i, std::size_t s) {
    check_loop(sample, i, s);
    const auto start = static_cast<std::uint32_t>(block_.size);
    if (with_data_) {
      for (std::int16_t p : stored_points(sample, name_of(i, s))) {
        // Points are held in 16 bits whatever the sample's width, so an 8-bit one is tested before
        // the cast would cut it.
        if (p < -128 || p > 127) fail(name_of(i, s) + ": an 8-bit point must be -128..127");
        block_.bytes.push_back(static_cast<std::uint8_t>(p));
      }
    }
    // The bytes are already appended when data are wanted, so this only brings `size` level with
    // them.
    grow(block_.size + stored_count(sample));
    SampleLayout& l = block_.samples[i][s];
    l.block_offset = start;
    set_addresses(l, sample, start);
  }

  void place16(const Sample& sample, std::size_t i, std::size_t s) {
    check_loop(sample, i, s);
    const std::uint64_t bytes = stored_count(sample) * 2;
    // Tested before the bank step below, since no move could make a larger sample fit. The guard
    // point counts: 131071 stored points and the guard fill a bank exactly.
    if (bytes > kBankBytes) fail(name_of(i, s) + ": a 16-bit sample must fit in 256 KiB");
    // Move to the next bank when the sample would cross a bank boundary.
    if (block_.size / kBankBytes != (block_.size + bytes - 1) / kBankBytes)
      grow((block_.size / kBankBytes + 1) * kBankBytes);
    // Read only after the possible move. From 262140, a 10-byte sample would end at 262149 in the
    // next bank, so it starts at 262144; a 4-byte one ends at 262143 and stays.
    const auto at = static_cast<std::uint32_t>(block_.size);
    if (with_data_) {
      for (std::int16_t p : stored_points(sample, name_of(i, s))) {
        block_.bytes.push_back(static_cast<std::uint8_t>(p));
        block_.bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(p) >> 8));
      }
    }
    grow(block_.size + bytes);
    SampleLayout& l = block_.samples[i][s];
    // The block offset stays in bytes, while the addresses are the card's 16-bit ones, so that
    // loop and end can be added in points.
    l.block_offset = at;
    set_addresses(l, sample, card_address16(at));
  }

  // Held by reference, so the instruments must outlive this object; lay_out_samples() uses it up
  // within one expression.
  const std::vector<Instrument>& instruments_;
  bool with_data_;
  SampleBlock block_;
};

// The sample data block and where each sample landed in it. Without
// `with_data` only the places and the sizes are worked out.
SampleBlock lay_out_samples(const std::vector<Instrument>& instruments, bool with_data = true) {
  return SampleLayOut(instruments, with_data).run();
}

// Differences instead of values: the 8-bit part as one stream of bytes, the
// 16-bit part as one stream of words, each starting from 0.
void delta_code(SampleBlock& block) {
  // The difference is against the original previous value, not the stored one, and wraps at 8
  // bits: 5, 7, 4 becomes 5, 2, 253. Adding the bytes up again modulo 256 restores the values,
  // padding included.
  std::uint8_t previous8 = 0;
  for (std::uint32_t i = 0; i < block.sample8_bytes; ++i) {
    const std::uint8_t value = block.bytes[i];
    block.bytes[i] = static_cast<std::uint8_t>(value - previous8);
    previous8 = value;
  }
  // The word stream starts afresh from 0 and does not carry on from the last 8-bit value.
  std::uint16_t previous16 = 0;
  for (std::uint32_t w = 0; w < block.sample16_words; ++w) {
    const std::size_t at = block.sample8_bytes + 2 * w;
    const auto value = static_cast<std::uint16_t>(block.bytes[at] | (block.bytes[at + 1] << 8));
    const auto stored = static_cast<std::uint16_t>(value - previous16);
    block.bytes[at] = static_cast<std::uint8_t>(stored);
    block.bytes[at + 1] = static_cast<std::uint8_t>(stored >> 8);
    previous16 = value;
  }
}

void put_envelope(std::vector<std::uint8_t>& file, std::size_t at, const Envelope& env,
                  const std::string& name) {
  if (env.points.empty()) fail(name + ": an envelope needs at least one point");
  if (env.points.size() > kEnvelopePoints) fail(name + ": an envelope has at most 12 points");
  // Without an explicit end the last point is used, 2 for three points. The emptiness test above
  // keeps the subtraction from wrapping.
  file[at + envelope_offset::end] = env.end.value_or(static_cast<std::uint8_t>(env.points.size() - 1));
  file[at + envelope_offset::sustain] = env.sustain;
  file[at + envelope_offset::loop_start] = env.loop_start;
  file[at + envelope_offset::loop_end] = env.loop_end;
  for (unsigned p = 0; p < env.points.size(); ++p) {
    const std::size_t point = at + envelope_offset::point(p);
    put_u16(file, point + envelope_offset::point_length, env.points[p].length);
    put_u16(file, point + envelope_offset::point_value, env.points[p].value);
  }
}

// Both layout() and build() take a record's size from here, which keeps their offsets the same.
std::size_t instrument_bytes(const Instrument& ins) {
  return kInstrumentHeaderBytes + kSampleHeaderBytes * ins.samples.size();
}

}  // namespace

// ---------------------------------------------------------------------------

Pattern& Pattern::put(std::uint32_t row, const Cell& cell) {
  // The rows must exist before cells are put in them. Cells may come in any channel order, as
  // pack_pattern() sorts them, but a row holds at most one cell for each channel.
  if (row >= rows.size()) fail("row " + std::to_string(row) + " is outside the pattern");
  if (cell.channel >= kMaxChannels) fail("channel numbers are 0..31");
  for (const Cell& c : rows[row])
    if (c.channel == cell.channel)
      fail("row " + std::to_string(row) + " already has a cell for channel " + std::to_string(cell.channel));
  rows[row].push_back(cell);
  return *this;
}

std::vector<std::uint8_t> pack_pattern(const Pattern& pattern, std::uint32_t channel_count) {
  if (pattern.rows.empty()) fail("a pattern needs at least one row");
  std::vector<std::uint8_t> out(pattern_offset::rows);
  put_u32(out, pattern_offset::row_count, pattern.row_count());
  for (std::size_t r = 0; r < pattern.rows.size(); ++r) {
    // Sorts a copy, so the caller's pattern keeps its own order.
    std::vector<Cell> cells = pattern.rows[r];
    std::sort(cells.begin(), cells.end(), [](const Cell& a, const Cell& b) { return a.channel < b.channel; });
    for (const Cell& c : cells) {
      if (c.channel >= channel_count)
        fail("row " + std::to_string(r) + ": channel " + std::to_string(c.channel) + " is not below the channel count");
      // The channel and the flags share one byte, which works because build() allows at most 32
      // channels and so numbers up to 31.
      std::uint8_t flag = c.channel;
      // Note and instrument are stored as a pair, so an instrument without a note is written with
      // note 0 before it.
      const bool note_cells = c.note != 0 || c.instrument != 0;
      if (note_cells) flag |= kEntryNote;
      if (c.volume) flag |= kEntryVolume;
      if (c.effect) flag |= kEntryEffect;
      // A bare flag byte of channel 0 would read as the end of the row.
      if (flag == 0) fail("row " + std::to_string(r) + ": an entry of channel 0 needs at least one cell");
      out.push_back(flag);
      if (note_cells) {
        out.push_back(c.note);
        out.push_back(c.instrument);
      }
      if (c.volume) out.push_back(*c.volume);
      if (c.effect) {
        out.push_back(*c.effect);
        out.push_back(c.param);
      }
    }
    // The zero byte ends the row; a row without cells is this byte alone.
    out.push_back(0);
  }
  return out;
}

// The first half of each period is high and the rest low: period 8 gives four points of each,
// period 5 two high and three low. `period` must not be 0 when there are points to make. The loop
// covers the whole sample.
Sample Sample::square8(std::uint32_t length, std::uint32_t period, std::int8_t amplitude) {
  Sample s;
  for (std::uint32_t i = 0; i < length; ++i)
    s.points.push_back(static_cast<std::int16_t>((i % period) < period / 2 ? amplitude : -amplitude));
  s.loop = Loop::forward;
  s.loop_start = 0;
  s.loop_end = length;
  return s;
}

Sample Sample::square16(std::uint32_t length, std::uint32_t period, std::int16_t amplitude) {
  // An amplitude of 1 gives a pattern of 1 and -1, which is then scaled to the 16-bit amplitude.
  Sample s = square8(length, period, 1);
  for (auto& p : s.points) p = static_cast<std::int16_t>(p * amplitude);
  s.sixteen_bit = true;
  return s;
}

Envelope Envelope::constant(std::uint16_t value) {
  Envelope e;
  e.points = {{0, value}};
  return e;
}

// Converts absolute ticks into segment lengths: points at ticks 0, 10 and 30 get the lengths 10,
// 20 and 0.
Envelope Envelope::at_ticks(std::initializer_list<std::pair<std::uint32_t, std::uint16_t>> points) {
  Envelope e;
  const std::pair<std::uint32_t, std::uint16_t>* previous = nullptr;
  for (const auto& p : points) {
    if (previous) {
      if (p.first <= previous->first) fail("envelope ticks must increase");
      if (p.first - previous->first > 32767) fail("an envelope segment lasts at most 32767 ticks");
      // A length belongs to the point that starts the segment, so it can be filled in only when
      // the next point is known. The last point keeps 0.
      e.points.back().length = static_cast<std::uint16_t>(p.first - previous->first);
    } else if (p.first != 0) {
      fail("an envelope's first point is at tick 0");
    }
    e.points.push_back({0, p.second});
    previous = &p;
  }
  return e;
}

Instrument& Instrument::map(std::uint8_t first_note, std::uint8_t last_note, std::uint8_t index) {
  if (first_note < kLowestNote || last_note > kHighestNote || first_note > last_note)
    fail("keymap range must lie within notes 1..96");
  // Notes count from 1 and the keymap from 0, so note 1 is entry 0 and note 96 entry 95.
  for (unsigned n = first_note; n <= last_note; ++n) keymap[n - 1] = index;
  return *this;
}

Instrument Instrument::single(Sample sample) {
  Instrument ins;
  ins.samples.push_back(std::move(sample));
  return ins;
}

std::array<std::uint8_t, 32> Module::default_panning() {
  std::array<std::uint8_t, 32> pan{};
  // Repeats in groups of four channels: 64, 192, 192, 64.
  for (std::size_t c = 0; c < pan.size(); ++c) pan[c] = (c % 4 == 0 || c % 4 == 3) ? 64 : 192;
  return pan;
}

// Works out the offsets build() will produce without writing the file. It has to walk the parts in
// the same order as build(): header, patterns, instruments, sample data. A change to one needs the
// same change in the other.
ModuleLayout Module::layout() const {
  ModuleLayout l;
  std::size_t at = kHeaderBytes;
  for (const Pattern& p : patterns) {
    l.pattern_offsets.push_back(static_cast<std::uint32_t>(at));
    at += pack_pattern(p, channels).size();
  }
  for (const Instrument& ins : instruments) {
    l.instrument_offsets.push_back(static_cast<std::uint32_t>(at));
    at += instrument_bytes(ins);
  }
  // Laid out with data, so a module too large for the card is refused here as well as in build().
  SampleBlock block = lay_out_samples(instruments);
  l.samples = block.samples;
  l.sample_data_offset = static_cast<std::uint32_t>(at);
  l.sample8_bytes = block.sample8_bytes;
  l.sample16_words = block.sample16_words;
  l.file_size = static_cast<std::uint32_t>(at + block.bytes.size());
  return l;
}

// The checks come first, so that the tables and one-byte fields below can be filled without
// testing again. Each part is then appended in turn, and its offset is the file's length just
// before it is added.
std::vector<std::uint8_t> Module::build() const {
  if (channels < 1 || channels > kMaxChannels) fail("the channel count must be 1..32");
  if (orders.empty() || orders.size() > kMaxOrders) fail("the order list must have 1..256 entries");
  // Positions count from 0, so four orders allow a restart of 0 to 3. An empty order list has
  // already been refused.
  if (restart >= orders.size()) fail("the restart position must be below the song length");
  if (tempo == 0) fail("the tempo must be 1..255");
  if (instruments.size() > kMaxInstruments) fail("a module has at most 128 instruments");
  if (patterns.size() > kMaxPatterns) fail("a module has at most 256 patterns");
  for (std::uint8_t o : orders)
    if (o >= patterns.size()) fail("order list names pattern " + std::to_string(o) + ", which does not exist");

  std::vector<std::uint8_t> file(kHeaderBytes, 0);
  namespace hdr = header_offset;
  std::copy(std::begin(kMagic), std::end(kMagic), file.begin() + hdr::magic);
  put_u32(file, hdr::song_length, static_cast<std::uint32_t>(orders.size()));
  put_u32(file, hdr::restart_position, restart);
  put_u32(file, hdr::channel_count, channels);
  put_u32(file, hdr::instrument_count, static_cast<std::uint32_t>(instruments.size()));
  file[hdr::initial_speed] = speed;
  file[hdr::initial_tempo] = tempo;
  file[hdr::flags] = static_cast<std::uint8_t>((linear ? kFlagLinear : 0) | (keep_panning ? kFlagKeepPanning : 0) |
                                               (delta_coded ? kFlagDeltaCoded : 0));
  put_u32(file, hdr::pitch_min, static_cast<std::uint32_t>(written_pitch_min()));
  put_u32(file, hdr::pitch_max, static_cast<std::uint32_t>(written_pitch_max()));
  std::copy(panning.begin(), panning.end(), file.begin() + hdr::initial_panning);
  std::copy(orders.begin(), orders.end(), file.begin() + hdr::order_table);

  for (std::size_t p = 0; p < patterns.size(); ++p) {
    // The table entry is stored before the pattern is appended, while the file's length is still
    // the pattern's start.
    put_u32(file, hdr::pattern_table + kTableEntryBytes * p, static_cast<std::uint32_t>(file.size()));
    const auto packed = pack_pattern(patterns[p], channels);
    file.insert(file.end(), packed.begin(), packed.end());
  }

  // Done before the instruments are written, because their sample headers need the card addresses;
  // the bytes themselves are appended last.
  SampleBlock block = lay_out_samples(instruments);

  for (std::size_t i = 0; i < instruments.size(); ++i) {
    const Instrument& ins = instruments[i];
    const std::string name = "instrument " + std::to_string(i + 1);
    const std::size_t at = file.size();
    namespace rec = instrument_offset;
    put_u32(file, hdr::instrument_table + kTableEntryBytes * i, static_cast<std::uint32_t>(at));
    // The whole record is added as zeros first. The stores at fixed offsets then stay inside the
    // file, and unused envelope points and name bytes read as 0.
    file.resize(at + instrument_bytes(ins), 0);
    put_u32(file, at + rec::sample_count, static_cast<std::uint32_t>(ins.samples.size()));
    std::copy(ins.keymap.begin(), ins.keymap.end(), file.begin() + static_cast<std::ptrdiff_t>(at + rec::keymap));
    put_u16(file, at + rec::fadeout, ins.fadeout);
    if (ins.autovib.wave > 3) fail(name + ": the auto-vibrato waveform must be 0..3");
    file[at + rec::autovib_wave] = ins.autovib.wave;
    file[at + rec::autovib_sweep] = ins.autovib.sweep;
    file[at + rec::autovib_depth] = ins.autovib.depth;
    file[at + rec::autovib_rate] = ins.autovib.rate;
    put_envelope(file, at + rec::vol_env_end, ins.volume_envelope, name + " volume envelope");
    put_envelope(file, at + rec::pan_env_end, ins.panning_envelope, name + " panning envelope");
    file[at + rec::source_envelopes] = ins.volume_envelope_off ? rec::source_volume_envelope_off : 0;
    // A longer name is cut to the field; a shorter one is followed by the record's zeros.
    std::copy_n(ins.name.begin(), std::min(ins.name.size(), rec::source_name_bytes),
                file.begin() + static_cast<std::ptrdiff_t>(at + rec::source_name));
    // The song's name is kept in the first instrument's record, so a module without instruments
    // stores none.
    if (i == 0)
      std::copy_n(this->name.begin(), std::min(this->name.size(), rec::source_song_name_bytes),
                  file.begin() + static_cast<std::ptrdiff_t>(at + rec::source_song_name));
    for (std::size_t s = 0; s < ins.samples.size(); ++s) {
      const Sample& sample = ins.samples[s];
      const SampleLayout& l = block.samples[i][s];
      const std::size_t h = at + kInstrumentHeaderBytes + kSampleHeaderBytes * s;
      put_u24(file, h + sample_offset::start_address, l.start_address);
      put_u24(file, h + sample_offset::loop_address, l.loop_address);
      put_u24(file, h + sample_offset::end_address, l.end_address);
      file[h + sample_offset::voice_mode] = l.voice_mode;
      file[h + sample_offset::default_volume] = sample.default_volume;
      file[h + sample_offset::default_panning] = sample.default_panning;
      put_u16(file, h + sample_offset::transpose, static_cast<std::uint16_t>(sample.transpose));
    }
  }

  // Coding changes values but not lengths, so the offsets and addresses already written still
  // hold.
  if (delta_coded) delta_code(block);
  put_u32(file, hdr::sample_data_offset, static_cast<std::uint32_t>(file.size()));
  put_u32(file, hdr::sample8_bytes, block.sample8_bytes);
  put_u32(file, hdr::sample16_words, block.sample16_words);
  file.insert(file.end(), block.bytes.begin(), block.bytes.end());
  return file;
}

// Measures without building the data: one unlooped 8-bit sample of 20 points takes 21 bytes with
// its guard and gives 32. The result may exceed the card's 1 MiB, but a bad loop still throws.
std::uint64_t sample_data_bytes(const std::vector<Instrument>& instruments) {
  return lay_out_samples(instruments, false).size;
}

void put_u16(std::vector<std::uint8_t>& file, std::size_t offset, std::uint16_t value) {
  // These stores overwrite existing bytes and do not lengthen the file, so the space must be made
  // first.
  if (offset + 2 > file.size()) fail("a 16-bit store past the end of the file");
  file[offset] = static_cast<std::uint8_t>(value);
  file[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

void put_u32(std::vector<std::uint8_t>& file, std::size_t offset, std::uint32_t value) {
  if (offset + 4 > file.size()) fail("a 32-bit store past the end of the file");
  // Lowest byte first, as in the narrower stores.
  for (int b = 0; b < 4; ++b) file[offset + b] = static_cast<std::uint8_t>(value >> (8 * b));
}

}  // namespace tools
