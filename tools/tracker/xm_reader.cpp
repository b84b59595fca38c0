// The XM reader. The layout: a header (magic, song name, tracker name,
// version, then from byte 60 a block of the size given there: song length,
// restart position, channels, patterns, instruments, flags, speed, BPM and
// the order table), then in version 1.04 and later the patterns (each a
// small header of the size it gives and its packed cells) and the
// instruments (each a header with keymap, envelopes and auto-vibrato, its
// sample headers, then their delta-coded data). Versions 1.02 and 1.03 put
// the instruments' headers and sample headers before the patterns and all
// the sample data after them, and version 1.02's pattern header holds the
// row count in one byte, less one.
#include "tools/tracker/xm_reader.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

namespace tracker {
namespace {

// Bounds-checked reads from the file. A read past the end sets `short_read`
// and gives 0, so that a caller checks once after a group of reads.
class Cursor {
 public:
  explicit Cursor(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::size_t size() const { return bytes_.size(); }
  std::size_t left(std::size_t at) const { return at < bytes_.size() ? bytes_.size() - at : 0; }
  // Compares the count with what is left instead of adding it to the position, so a huge count
  // from the file cannot wrap around and pass. With 10 bytes, has(8, 2) holds and has(8, 3) does
  // not; a position past the end has 0 left.
  bool has(std::size_t at, std::size_t count) const { return count <= left(at); }
  std::uint8_t u8(std::size_t at) const { return at < bytes_.size() ? bytes_[at] : 0; }
  // Little-endian. Each byte is bounds-checked on its own, so a value cut by the end of the file
  // keeps its low byte and reads 0 for the rest; callers that must tell this from real data call
  // has() first.
  std::uint16_t u16(std::size_t at) const { return static_cast<std::uint16_t>(u8(at) | (u8(at + 1) << 8)); }
  std::uint32_t u32(std::size_t at) const {
    return static_cast<std::uint32_t>(u16(at)) | (static_cast<std::uint32_t>(u16(at + 2)) << 16);
  }
  // A fixed-width name field: cut at the first NUL, then stripped of trailing blanks. The NUL cut
  // comes first so that blanks standing just before the NUL go too.
  std::string text(std::size_t at, std::size_t count) const {
    std::string s;
    for (std::size_t i = 0; i < count && at + i < bytes_.size(); ++i) s.push_back(static_cast<char>(bytes_[at + i]));
    const auto end = s.find('\0');
    if (end != std::string::npos) s.resize(end);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
  // No bounds check here: callers establish with has() or left() that the bytes they will touch
  // exist.
  const std::uint8_t* at(std::size_t offset) const { return bytes_.data() + offset; }

 private:
  std::span<const std::uint8_t> bytes_;
};

// Carries one line of explanation from any depth of the reader up to parse_xm, the one place that
// catches it.
struct Failure {
  std::string what;
};

[[noreturn]] void fail(std::string what) { throw Failure{std::move(what)}; }

constexpr std::size_t kHeaderFieldsAt = 60;   // the header size field; the rest of the header follows it
constexpr std::size_t kPatternHeaderMin = 9;  // size, packing type, rows, packed size
constexpr std::size_t kOneByteRowsHeaderMin = 8;
constexpr std::uint16_t kOldestVersion = 0x0102, kPatternsFirstVersion = 0x0104;
constexpr std::size_t kInstrumentNameAt = 4, kInstrumentSamplesAt = 27, kSampleHeaderSizeAt = 29;
constexpr std::size_t kInstrumentShortHeader = 29;  // up to the sample count
// The fade-out is the 16-bit field at 239, so the fields read end at 241. Required only of
// instruments that have samples.
constexpr std::size_t kInstrumentFullHeader = 241;  // up to the fade-out
// The 22-byte name at 18 is the last field read, which makes 40.
constexpr std::size_t kSampleHeaderMin = 40;
constexpr std::uint8_t kAdpcmPacked = 0xAD;
// Order entries are single bytes, so a song can name 256 patterns at most.
constexpr std::size_t kMaxChannels = 128, kMaxPatterns = 256, kMaxInstruments = 256;

std::string pattern_name(std::size_t p) { return "pattern " + std::to_string(p); }
// Messages count instruments from 1 but patterns and samples from 0.
std::string instrument_name(std::size_t i) { return "instrument " + std::to_string(i + 1); }

// Unpacks `rows` x `channels` cells from a pattern's packed data. A cell is
// either a flag byte (bit 7 set; bits 0..4 say which of note, instrument,
// volume, effect and parameter follow) or a note byte followed by the other
// four.
// Data that end inside the pattern leave the rest of it empty, and `short_at`
// is the first cell left so.
std::vector<XmCell> unpack_cells(const Cursor& c, std::size_t at, std::size_t packed, unsigned rows,
                                 unsigned channels, std::optional<std::size_t>& short_at) {
  // At most 256 rows of 128 channels: a bounded allocation.
  const std::size_t count = static_cast<std::size_t>(rows) * channels;
  std::vector<XmCell> cells(count);
  std::size_t pos = at;
  const std::size_t end = at + packed;
  for (std::size_t i = 0; i < count; ++i) {
    auto need = [&](std::size_t n) {
      if (end - pos >= n) return true;
      short_at = i;
      return false;
    };
    if (!need(1)) break;
    XmCell& cell = cells[i];
    const std::uint8_t first = c.u8(pos++);
    if (first & 0x80) {
      const unsigned n = ((first >> 0) & 1) + ((first >> 1) & 1) + ((first >> 2) & 1) + ((first >> 3) & 1) +
                         ((first >> 4) & 1);
      if (!need(n)) {
        cell = {};
        break;
      }
      if (first & 0x01) cell.note = c.u8(pos++);
      if (first & 0x02) cell.instrument = c.u8(pos++);
      if (first & 0x04) cell.volume = c.u8(pos++);
      if (first & 0x08) cell.effect = c.u8(pos++);
      if (first & 0x10) cell.param = c.u8(pos++);
    } else {
      if (!need(4)) {
        cell = {};
        break;
      }
      cell.note = first;
      cell.instrument = c.u8(pos++);
      cell.volume = c.u8(pos++);
      cell.effect = c.u8(pos++);
      cell.param = c.u8(pos++);
    }
  }
  return cells;
}

// Both offsets count from the start of the instrument header. Twelve point slots are read whatever
// the count says: 12 x 4 bytes from 129 end at 177, where the panning points begin. Sustain, loop
// and type are left to read_instrument, because the file stores them apart from the count.
XmEnvelope read_envelope(const Cursor& c, std::size_t ins, std::size_t points_at, std::size_t fields_at) {
  XmEnvelope e;
  for (std::size_t k = 0; k < 12; ++k) {
    e.points[k].tick = c.u16(ins + points_at + 4 * k);
    e.points[k].value = c.u16(ins + points_at + 4 * k + 2);
  }
  e.count = c.u8(ins + fields_at);
  return e;
}

// What a file cut short lacks: said once per part, the rest filled with
// silence, as players take such files.
struct Shortfall {
  std::vector<std::string>& notes;
  bool ended = false;  // the file ended before everything it announces
  void say(std::string line) { notes.push_back(std::move(line)); }
};

// The most silence a sample cut short is filled with: the card holds no more.
constexpr std::size_t kLongestFill = std::size_t{1} << 20;

// A sample's points from its stored form, `bytes` of it in the file at `at`
// (fewer than `length` when the file is cut short: the rest silence).
void read_points(const Cursor& c, std::size_t at, std::size_t bytes, std::uint32_t length, bool adpcm, XmSample& out) {
  const std::size_t wanted = out.sixteen_bit ? length / 2 : length;
  if (adpcm) {
    // A table of 16 signed steps, then one 4-bit table index a point, the
    // low nibble first, each step added to the point before.
    std::int8_t steps[16] = {};
    for (std::size_t k = 0; k < 16 && k < bytes; ++k) steps[k] = static_cast<std::int8_t>(c.u8(at + k));
    const std::size_t present = bytes > 16 ? std::min(wanted, 2 * (bytes - 16)) : 0;
    out.points.resize(std::min(wanted, present + kLongestFill));
    std::int8_t value = 0;
    for (std::size_t k = 0; k < present; ++k) {
      const std::uint8_t pair = c.u8(at + 16 + k / 2);
      value = static_cast<std::int8_t>(value + steps[k % 2 ? pair >> 4 : pair & 15]);
      out.points[k] = value;
    }
    return;
  }
  const std::size_t present = std::min(wanted, out.sixteen_bit ? bytes / 2 : bytes);
  out.points.resize(std::min(wanted, present + kLongestFill));
  if (out.sixteen_bit) {
    std::uint16_t value = 0;
    for (std::size_t k = 0; k < present; ++k) {
      value = static_cast<std::uint16_t>(value + c.u16(at + 2 * k));
      out.points[k] = static_cast<std::int16_t>(value);
    }
  } else {
    std::uint8_t value = 0;
    const std::uint8_t* data = c.at(at);
    for (std::size_t k = 0; k < present; ++k) {
      value = static_cast<std::uint8_t>(value + data[k]);
      out.points[k] = static_cast<std::int8_t>(value);
    }
  }
}

// Reads one sample header at `h`; returns the bytes its data take in the file.
std::size_t read_sample_header(const Cursor& c, std::size_t h, const std::string& name, XmSample& out, bool& adpcm,
                               std::uint32_t& length) {
  length = c.u32(h);
  const std::uint32_t loop_start = c.u32(h + 4), loop_length = c.u32(h + 8);
  out.volume = c.u8(h + 12);
  out.finetune = static_cast<std::int8_t>(c.u8(h + 13));
  const std::uint8_t type = c.u8(h + 14);
  out.panning = c.u8(h + 15);
  out.relative_note = static_cast<std::int8_t>(c.u8(h + 16));
  out.name = c.text(h + 18, 22);
  out.sixteen_bit = (type & kXmSixteenBit) != 0;
  out.loop_type = type & kXmLoopMask;
  adpcm = c.u8(h + 17) == kAdpcmPacked;
  if (adpcm && out.sixteen_bit) fail(name + " is stored ADPCM-packed with 16-bit points, which no XM holds");
  const unsigned width = out.sixteen_bit ? 2 : 1;
  out.loop_start = loop_start / width;
  out.loop_length = loop_length / width;
  return adpcm ? 16 + (static_cast<std::size_t>(length) + 1) / 2 : length;
}

void read_envelopes(const Cursor& c, std::size_t pos, XmInstrument& ins) {
  for (std::size_t k = 0; k < 96; ++k) ins.keymap[k] = c.u8(pos + 33 + k);
  ins.volume_envelope = read_envelope(c, pos, 129, 225);
  ins.panning_envelope = read_envelope(c, pos, 177, 226);
  ins.volume_envelope.sustain = c.u8(pos + 227);
  ins.volume_envelope.loop_start = c.u8(pos + 228);
  ins.volume_envelope.loop_end = c.u8(pos + 229);
  ins.panning_envelope.sustain = c.u8(pos + 230);
  ins.panning_envelope.loop_start = c.u8(pos + 231);
  ins.panning_envelope.loop_end = c.u8(pos + 232);
  ins.volume_envelope.type = c.u8(pos + 233);
  ins.panning_envelope.type = c.u8(pos + 234);
  ins.vibrato_type = c.u8(pos + 235);
  ins.vibrato_sweep = c.u8(pos + 236);
  ins.vibrato_depth = c.u8(pos + 237);
  ins.vibrato_rate = c.u8(pos + 238);
  ins.fadeout = c.u16(pos + 239);
}

// Where an instrument's sample data are, to be read once the reader is
// there: in version 1.04 right after its sample headers, in older versions
// after the patterns.
struct SampleData {
  std::vector<std::uint32_t> lengths;  // as the headers say, in bytes
  std::vector<std::size_t> stored;     // the bytes each takes in the file
  std::vector<bool> adpcm;
};

// Reads an instrument's header and its sample headers; the position after
// them, or nothing when the file ends before its header does.
std::optional<std::size_t> read_instrument_headers(const Cursor& c, std::size_t pos, std::size_t i, XmInstrument& ins,
                                                   SampleData& data, Shortfall& shortfall) {
  const std::string name = instrument_name(i);
  const std::uint32_t header = c.u32(pos);
  if (!c.has(pos, 4) || !c.has(pos, std::min<std::uint32_t>(header, kInstrumentFullHeader))) {
    shortfall.ended = true;
    return std::nullopt;
  }
  if (header < kInstrumentShortHeader) fail(name + "'s header size " + std::to_string(header) + " is too small");
  ins.name = c.text(pos + kInstrumentNameAt, 22);
  const std::uint16_t sample_count = c.u16(pos + kInstrumentSamplesAt);
  if (sample_count == 0) return std::min<std::size_t>(pos + header, c.size());

  if (header < kInstrumentFullHeader)
    fail(name + "'s header size " + std::to_string(header) + " is too small for an instrument with samples");
  const std::uint32_t sample_header = c.u32(pos + kSampleHeaderSizeAt);
  if (sample_header < kSampleHeaderMin)
    fail(name + "'s sample header size " + std::to_string(sample_header) + " is too small");
  read_envelopes(c, pos, ins);
  pos += header;

  // Headers the file ends before are samples it does not have.
  const std::size_t headers = std::min<std::size_t>(sample_count, c.left(pos) / sample_header);
  if (headers < sample_count) {
    shortfall.say(name + " has " + std::to_string(headers) + " of its " + std::to_string(sample_count) +
                  " sample headers before the file ends; the rest are left out, and the samples it has are silent");
    shortfall.ended = true;
  }
  if (headers == 0) {
    // No samples: what else the header says plays nothing, and an
    // instrument without samples is written (and read) without it.
    std::string kept = std::move(ins.name);
    ins = XmInstrument{};
    ins.name = std::move(kept);
    return c.size();
  }
  data.lengths.resize(headers);
  data.stored.resize(headers);
  data.adpcm.resize(headers);
  ins.samples.resize(headers);
  for (std::size_t s = 0; s < headers; ++s) {
    bool packed = false;
    data.stored[s] = read_sample_header(c, pos + s * sample_header, name + " sample " + std::to_string(s),
                                        ins.samples[s], packed, data.lengths[s]);
    data.adpcm[s] = packed;
  }
  // Cut inside the headers, the file holds none of the samples' data.
  return headers < sample_count ? c.size() : pos + headers * sample_header;
}

// Reads the data of an instrument's samples from `pos`, the same order as
// their headers; the position after them.
std::size_t read_sample_data(const Cursor& c, std::size_t pos, std::size_t i, XmInstrument& ins,
                             const SampleData& data, Shortfall& shortfall) {
  for (std::size_t s = 0; s < ins.samples.size(); ++s) {
    const std::size_t there = std::min(data.stored[s], c.left(pos));
    if (there < data.stored[s]) {
      shortfall.say(instrument_name(i) + " sample " + std::to_string(s) + " has " + std::to_string(there) +
                    " of its " + std::to_string(data.stored[s]) +
                    " bytes of data before the file ends; the rest plays as silence");
      shortfall.ended = true;
    }
    read_points(c, pos, there, data.lengths[s], data.adpcm[s], ins.samples[s]);
    pos += there;
  }
  return pos;
}

XmMxmExtras read_extras(const Cursor& c, std::size_t pos) {
  constexpr std::size_t kFixed = 54;
  auto damaged = [] { fail("the block of MXM settings after the sample data is damaged"); };
  if (!c.has(pos, kFixed) || c.u8(pos + 8) != 1) damaged();
  XmMxmExtras x;
  x.keep_panning = (c.u8(pos + 9) & 1) != 0;
  x.name_from_file = (c.u8(pos + 9) & 4) != 0;
  if (c.u8(pos + 9) & 2)
    x.pitch_limits = {{static_cast<std::int32_t>(c.u32(pos + 10)), static_cast<std::int32_t>(c.u32(pos + 14))}};
  for (std::size_t k = 0; k < 32; ++k) x.initial_panning[k] = c.u8(pos + 18 + k);
  const std::uint32_t count = c.u32(pos + 50);
  if (static_cast<std::uint64_t>(count) * 2 != c.left(pos + kFixed)) damaged();
  x.transposes.resize(count);
  for (std::size_t k = 0; k < count; ++k) x.transposes[k] = static_cast<std::int16_t>(c.u16(pos + kFixed + 2 * k));
  return x;
}

// `one_byte_rows`: the header holds the row count less one in a byte (and
// the packed size follows it), as version 1.02 writes it.
std::size_t read_pattern(const Cursor& c, std::size_t pos, std::size_t p, unsigned channels, bool one_byte_rows,
                         XmPattern& out, Shortfall& shortfall) {
  const std::uint32_t pattern_header = c.u32(pos);
  const std::size_t least = one_byte_rows ? kOneByteRowsHeaderMin : kPatternHeaderMin;
  if (pattern_header < least)
    fail(pattern_name(p) + "'s header size " + std::to_string(pattern_header) + " is too small");
  if (c.u8(pos + 4) != 0) fail(pattern_name(p) + " has an unknown packing type " + std::to_string(c.u8(pos + 4)));
  const unsigned rows = one_byte_rows ? c.u8(pos + 5) + 1u : c.u16(pos + 5);
  const std::uint16_t packed = c.u16(one_byte_rows ? pos + 6 : pos + 7);
  if (rows == 0 || rows > 256) fail(pattern_name(p) + " has " + std::to_string(rows) + " rows (1 to 256)");
  out.rows = static_cast<std::uint16_t>(rows);
  const std::size_t there = std::min<std::size_t>(packed, c.left(pos + pattern_header));
  std::optional<std::size_t> short_at;
  if (packed > 0) out.cells = unpack_cells(c, pos + pattern_header, there, rows, channels, short_at);
  if (short_at)
    shortfall.say(pattern_name(p) + "'s data end in row " + std::to_string(*short_at / channels) + ", channel " +
                  std::to_string(*short_at % channels) + "; the rest of it is empty");
  if (there < packed) shortfall.ended = true;
  return std::min(pos + pattern_header + packed, c.size());
}

// "instruments 4 to 6", "instrument 6".
std::string numbered(const char* part, std::size_t first, std::size_t last) {
  return std::string(part) + (first < last ? "s " + std::to_string(first) + " to " + std::to_string(last)
                                           : " " + std::to_string(last));
}

// The song's header: its fields in `song` (the order table too), the counts
// of patterns and instruments, and where the rest of the file begins.
struct Header {
  std::uint16_t patterns = 0, instruments = 0;
  std::size_t end = 0;
};

Header read_header(const Cursor& c, XmSong& song) {
  constexpr std::size_t kMagicBytes = sizeof(kXmMagic) - 1;
  if (!c.has(0, kMagicBytes) || std::memcmp(c.at(0), kXmMagic, kMagicBytes) != 0)
    fail("is not an XM file (it does not begin with \"Extended Module: \")");
  if (!c.has(0, kHeaderFieldsAt + 20)) fail("ends inside the XM header");
  song.name = c.text(17, 20);
  song.tracker = c.text(38, 20);
  song.version = c.u16(58);
  if (song.version < kOldestVersion)
    fail("is an XM of version " + xm_version_text(song.version) + "; versions 1.02 and later are read");
  const std::uint32_t header = c.u32(kHeaderFieldsAt);
  if (header < 20) fail("has an XM header size of " + std::to_string(header) + ", too small");
  if (!c.has(kHeaderFieldsAt, header)) fail("ends inside the XM header");
  const std::uint16_t song_length = c.u16(64);
  song.restart = c.u16(66);
  song.channels = c.u16(68);
  const std::uint16_t patterns = c.u16(70);
  const std::uint16_t instruments = c.u16(72);
  song.linear = (c.u16(74) & 1) != 0;
  song.speed = c.u16(76);
  song.bpm = c.u16(78);
  if (song_length == 0 || song_length > 256)
    fail("has a song length of " + std::to_string(song_length) + " (1 to 256)");
  if (song_length > header - 20) fail("has a song length of " + std::to_string(song_length) + " but its order table is shorter");
  if (song.channels == 0 || song.channels > kMaxChannels)
    fail("has " + std::to_string(song.channels) + " channels (1 to " + std::to_string(kMaxChannels) + " are read)");
  if (patterns > kMaxPatterns) fail("claims " + std::to_string(patterns) + " patterns (at most 256)");
  if (instruments > kMaxInstruments)
    fail("claims " + std::to_string(instruments) + " instruments (at most " + std::to_string(kMaxInstruments) + ")");
  if (song.speed == 0) fail("has an initial speed of 0 ticks per row");
  if (song.bpm == 0 || song.bpm > 255) fail("has an initial BPM of " + std::to_string(song.bpm) + " (1 to 255)");
  song.orders.assign(c.at(80), c.at(80) + song_length);
  return {patterns, instruments, kHeaderFieldsAt + header};
}

// The song's patterns from `pos`; the position after them.
std::size_t read_patterns(const Cursor& c, std::size_t pos, XmSong& song, Shortfall& shortfall) {
  const bool one_byte_rows = song.version == kOldestVersion;
  const std::size_t patterns = song.patterns.size();
  for (std::size_t p = 0; p < patterns; ++p) {
    if (!c.has(pos, one_byte_rows ? kOneByteRowsHeaderMin : kPatternHeaderMin)) {
      shortfall.ended = true;
      shortfall.say(numbered("pattern", p, patterns - 1) + " of " + std::to_string(patterns) +
                    (p + 1 < patterns ? " are" : " is") + " missing: the file ends at byte " +
                    std::to_string(c.size()) + "; " + (p + 1 < patterns ? "they play" : "it plays") +
                    " as an empty pattern of 64 rows");
      return c.size();
    }
    pos = read_pattern(c, pos, p, song.channels, one_byte_rows, song.patterns[p], shortfall);
  }
  return pos;
}

XmSong read_song(const Cursor& c, std::vector<std::string>& notes) {
  XmSong song;
  const Header header = read_header(c, song);
  const std::size_t instruments = header.instruments;

  // A file cut short: what it has is read, patterns and instruments it ends
  // before are empty (a pattern of 64 empty rows, an instrument without
  // samples), and the notes say so.
  Shortfall shortfall{notes};
  std::size_t pos = header.end;
  const bool patterns_first = song.version >= kPatternsFirstVersion;
  song.patterns.resize(header.patterns);
  if (patterns_first) pos = read_patterns(c, pos, song, shortfall);

  song.instruments.resize(instruments);
  std::vector<SampleData> data(instruments);
  for (std::size_t i = 0; i < instruments; ++i) {
    const std::optional<std::size_t> next = read_instrument_headers(c, pos, i, song.instruments[i], data[i], shortfall);
    if (!next) {
      shortfall.say(numbered("instrument", i + 1, instruments) + " of " + std::to_string(instruments) +
                    (i + 1 < instruments ? " are" : " is") + " missing: the file ends at byte " +
                    std::to_string(c.size()) + "; " + (i + 1 < instruments ? "their notes play" : "its notes play") +
                    " nothing");
      pos = c.size();
      break;
    }
    pos = *next;
    if (patterns_first) pos = read_sample_data(c, pos, i, song.instruments[i], data[i], shortfall);
  }
  if (!patterns_first) {
    pos = read_patterns(c, pos, song, shortfall);
    for (std::size_t i = 0; i < instruments; ++i)
      pos = read_sample_data(c, pos, i, song.instruments[i], data[i], shortfall);
  }

  constexpr std::size_t kTagBytes = sizeof(kXmExtrasTag) - 1;
  if (c.has(pos, kTagBytes) && std::memcmp(c.at(pos), kXmExtrasTag, kTagBytes) == 0) song.extras = read_extras(c, pos);
  return song;
}

}  // namespace

std::string xm_version_text(std::uint16_t version) {
  char v[16];
  std::snprintf(v, sizeof v, "%u.%02X", version >> 8, version & 0xFF);
  return v;
}

XmReadResult parse_xm(std::span<const std::uint8_t> file) {
  XmReadResult result;
  try {
    result.song = read_song(Cursor(file), result.notes);
  } catch (const Failure& f) {
    result.error = f.what;
  }
  return result;
}

}  // namespace tracker
