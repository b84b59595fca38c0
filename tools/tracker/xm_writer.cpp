// The XM writer, the reader's layout in reverse (xm_reader.cpp describes it).
#include "tools/tracker/xm_writer.h"

#include <algorithm>
#include <string>

#include "tools/tracker/xm_reader.h"

namespace tracker {
namespace {

// Counted from its own size field: 4 bytes for that field, eight 16-bit fields and the 256 order
// bytes make 4 + 16 + 256 = 276. A field added to write_xm after the size must be added here too,
// since a reader finds the first pattern by this number.
constexpr std::uint32_t kHeaderSize = 276;      // from byte 60: fields and the 256-byte order table
constexpr std::uint32_t kPatternHeader = 9;
// With the format's 96 key entries and 12 points per envelope the fields take 241 bytes, so 22
// reserved ones follow.
constexpr std::uint32_t kInstrumentHeader = 263;  // the fields, then reserved bytes, as trackers write it
constexpr std::uint32_t kSampleHeader = 40;

// Integers go out low byte first, one byte at a time, so the file is the same whatever the host's
// byte order. A field whose value comes later is remembered as an index, not a pointer, because
// the vector may move as it grows; put_u16 needs both bytes to be there already.
class Out {
 public:
  void u8(std::uint8_t v) { bytes.push_back(v); }
  void u16(std::uint16_t v) {
    u8(static_cast<std::uint8_t>(v));
    u8(static_cast<std::uint8_t>(v >> 8));
  }
  void u32(std::uint32_t v) {
    u16(static_cast<std::uint16_t>(v));
    u16(static_cast<std::uint16_t>(v >> 16));
  }
  // A text field of `width` bytes, cut or padded with zero bytes.
  void text(const std::string& s, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) u8(i < s.size() ? static_cast<std::uint8_t>(s[i]) : 0);
  }
  void zeros(std::size_t n) { bytes.insert(bytes.end(), n, 0); }
  void put_u16(std::size_t at, std::uint16_t v) {
    bytes[at] = static_cast<std::uint8_t>(v);
    bytes[at + 1] = static_cast<std::uint8_t>(v >> 8);
  }
  std::vector<std::uint8_t> bytes;
};

// A cell packed: a flag byte naming the parts present and those parts; a
// cell with all five parts is stored as the five bytes alone, unless its
// note has the top bit set, which would read back as a flag byte.
void pack_cell(Out& out, const XmCell& c) {
  // The low five bits stand for note, instrument, volume, effect and parameter in the order they
  // are written. Note 49 with instrument 1 alone becomes 0x83, 49, 1, and an empty cell is the
  // single byte 0x80. A part that is zero is left out, so a parameter under effect 0 is stored
  // alone behind 0x90.
  std::uint8_t flags = 0x80;
  if (c.note) flags |= 0x01;
  if (c.instrument) flags |= 0x02;
  if (c.volume) flags |= 0x04;
  if (c.effect) flags |= 0x08;
  if (c.param) flags |= 0x10;
  if (flags != 0x9F || c.note & 0x80) out.u8(flags);
  if (c.note) out.u8(c.note);
  if (c.instrument) out.u8(c.instrument);
  if (c.volume) out.u8(c.volume);
  if (c.effect) out.u8(c.effect);
  if (c.param) out.u8(c.param);
}

void write_pattern(Out& out, const XmPattern& p, unsigned channels, std::size_t index) {
  out.u32(kPatternHeader);
  out.u8(0);  // packing type
  out.u16(p.rows);
  // The packed size is known only after the cells are written, so a zero holds its place and is
  // overwritten below. For an empty pattern of 64 rows that zero is also the final value.
  const std::size_t size_at = out.bytes.size();
  out.u16(0);
  const std::size_t data_at = out.bytes.size();
  // A pattern without data is read as empty; players agree on that only for
  // 64 rows, so other empty patterns are written cell by cell.
  const bool all_empty = std::all_of(p.cells.begin(), p.cells.end(), [](const XmCell& c) { return c.empty(); });
  if (!(all_empty && p.rows == 64)) {
    // Rows run outside and channels inside; cells carry no position of their own, so a reader
    // places them by this order and the header's channel count.
    for (unsigned r = 0; r < p.rows; ++r)
      for (unsigned ch = 0; ch < channels; ++ch) pack_cell(out, p.cell(r, ch, channels));
  }
  const std::size_t size = out.bytes.size() - data_at;
  // The size field has 16 bits, and a shortened value would send a reader to the wrong place for
  // the next pattern. 256 rows of 64 channels with all five parts set need 81,920 bytes and are
  // refused.
  if (size > 0xFFFF) throw XmWriteError("pattern " + std::to_string(index) + " packs into more than 64 KiB");
  out.put_u16(size_at, static_cast<std::uint16_t>(size));
}

void write_envelope_points(Out& out, const XmEnvelope& e) {
  for (const XmEnvelopePoint& p : e.points) {
    out.u16(p.tick);
    out.u16(p.value);
  }
}

// Writes the padded instrument header, then all the sample headers, then all the sample data in
// the same order. The two loops over the samples must stay separate, since a reader collects every
// length before it reaches the first point.
void write_instrument(Out& out, const XmInstrument& ins, std::size_t index) {
  const std::string name = "instrument " + std::to_string(index + 1);
  if (ins.samples.size() > 0xFFFF) throw XmWriteError(name + " has more samples than an XM can list");
  const std::size_t start = out.bytes.size();
  out.u32(kInstrumentHeader);
  out.text(ins.name, 22);
  out.u8(0);  // type
  out.u16(static_cast<std::uint16_t>(ins.samples.size()));
  out.u32(kSampleHeader);
  for (std::uint8_t k : ins.keymap) out.u8(k);
  write_envelope_points(out, ins.volume_envelope);
  write_envelope_points(out, ins.panning_envelope);
  out.u8(ins.volume_envelope.count);
  out.u8(ins.panning_envelope.count);
  out.u8(ins.volume_envelope.sustain);
  out.u8(ins.volume_envelope.loop_start);
  out.u8(ins.volume_envelope.loop_end);
  out.u8(ins.panning_envelope.sustain);
  out.u8(ins.panning_envelope.loop_start);
  out.u8(ins.panning_envelope.loop_end);
  out.u8(ins.volume_envelope.type);
  out.u8(ins.panning_envelope.type);
  out.u8(ins.vibrato_type);
  out.u8(ins.vibrato_sweep);
  out.u8(ins.vibrato_depth);
  out.u8(ins.vibrato_rate);
  out.u16(ins.fadeout);
  // Fills up to the size announced at the start. The subtraction is unsigned, so the fields above
  // must never pass kInstrumentHeader bytes.
  out.zeros(start + kInstrumentHeader - out.bytes.size());

  for (const XmSample& s : ins.samples) {
    const std::uint32_t width = s.sixteen_bit ? 2 : 1;
    // Lengths and loop bounds are held in points but stored in bytes, so 100 points of 16 bits are
    // written as 200. The product is formed in 64 bits so that the check sees the true length
    // before it is narrowed.
    const std::uint64_t bytes = static_cast<std::uint64_t>(s.points.size()) * width;
    if (bytes > 0xFFFFFFFFu) throw XmWriteError(name + " has a sample too long for an XM");
    out.u32(static_cast<std::uint32_t>(bytes));
    out.u32(s.loop_start * width);
    out.u32(s.loop_length * width);
    out.u8(s.volume);
    out.u8(static_cast<std::uint8_t>(s.finetune));
    // The mask keeps other bits of loop_type from being mixed with the 16-bit flag that shares
    // this byte.
    out.u8(static_cast<std::uint8_t>((s.loop_type & kXmLoopMask) | (s.sixteen_bit ? kXmSixteenBit : 0)));
    out.u8(s.panning);
    out.u8(static_cast<std::uint8_t>(s.relative_note));
    out.u8(0);  // delta-coded data
    out.text(s.name, 22);
  }
  for (const XmSample& s : ins.samples) {
    // Each sample's differences start again from 0. They are taken modulo 65,536 and an 8-bit
    // sample keeps the low byte: 100 followed by -100 is stored as 100 and 56, and a reader adding
    // in 8 bits gets 156, which is -100 again.
    std::uint16_t previous = 0;
    for (std::int16_t p : s.points) {
      const auto value = static_cast<std::uint16_t>(p);
      if (s.sixteen_bit)
        out.u16(static_cast<std::uint16_t>(value - previous));
      else
        out.u8(static_cast<std::uint8_t>(value - previous));
      previous = value;
    }
  }
}

void write_extras(Out& out, const XmMxmExtras& x) {
  out.text(kXmExtrasTag, sizeof(kXmExtrasTag) - 1);
  out.u8(1);  // version of the block
  // Bit 0 is keep_panning, bit 1 says that pitch limits exist, bit 2 is name_from_file. The limits
  // below are written as zeros when absent, so later fields keep their offsets and only bit 1
  // tells absent limits from limits of 0.
  out.u8(static_cast<std::uint8_t>((x.keep_panning ? 1 : 0) | (x.pitch_limits ? 2 : 0) | (x.name_from_file ? 4 : 0)));
  out.u32(static_cast<std::uint32_t>(x.pitch_limits ? x.pitch_limits->first : 0));
  out.u32(static_cast<std::uint32_t>(x.pitch_limits ? x.pitch_limits->second : 0));
  for (std::uint8_t p : x.initial_panning) out.u8(p);
  out.u32(static_cast<std::uint32_t>(x.transposes.size()));
  for (std::int16_t t : x.transposes) out.u16(static_cast<std::uint16_t>(t));
}

}  // namespace

// The counts are checked before anything is written, because the order table has 256 places.
// Orders come first, then patterns, instruments and the optional extras, which no count in the
// header mentions.
std::vector<std::uint8_t> write_xm(const XmSong& song) {
  if (song.orders.empty() || song.orders.size() > 256) throw XmWriteError("a song has 1 to 256 orders");
  if (song.patterns.size() > 256) throw XmWriteError("a song has at most 256 patterns");
  if (song.instruments.size() > 256) throw XmWriteError("a song has at most 256 instruments");
  Out out;
  out.text(kXmMagic, 17);
  out.text(song.name, 20);
  out.u8(0x1A);
  out.text(song.tracker, 20);
  out.u16(0x0104);
  out.u32(kHeaderSize);
  out.u16(static_cast<std::uint16_t>(song.orders.size()));
  out.u16(song.restart);
  out.u16(song.channels);
  out.u16(static_cast<std::uint16_t>(song.patterns.size()));
  out.u16(static_cast<std::uint16_t>(song.instruments.size()));
  out.u16(song.linear ? 1 : 0);
  out.u16(song.speed);
  out.u16(song.bpm);
  for (std::size_t k = 0; k < 256; ++k) out.u8(k < song.orders.size() ? song.orders[k] : 0);
  for (std::size_t p = 0; p < song.patterns.size(); ++p) write_pattern(out, song.patterns[p], song.channels, p);
  for (std::size_t i = 0; i < song.instruments.size(); ++i) write_instrument(out, song.instruments[i], i);
  if (song.extras) write_extras(out, *song.extras);
  return out.bytes;
}

}  // namespace tracker
