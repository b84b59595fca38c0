/*
 * Turns the bytes of an MXM file into a module description. The image check runs first, because
 * the reader then follows the file's offsets and counts mostly without bounds checks of its own.
 * The reader takes the header, then the patterns, then decodes the sample data into its own
 * buffer, and last builds the instruments, whose samples are cut out of that buffer. A sample with
 * impossible addresses throws, and the caller gets the message in place of a module.
 */
#include "tools/tracker/mxm_to_module.h"

#include <algorithm>
#include <vector>

#include "player/image_check.h"
#include "player/mxm_format.h"

namespace tracker {
namespace {

using player::read_u32;
namespace hdr = player::header_offset;

// Text of at most `bytes` characters, ended by a zero byte where shorter.
std::string text(const std::uint8_t* at, std::size_t bytes) {
  std::string s;
  for (std::size_t k = 0; k < bytes && at[k]; ++k) s.push_back(static_cast<char>(at[k]));
  return s;
}

using player::kModeBidirectional;
using player::kModeLoop;
using player::kModeSixteenBit;
constexpr std::uint32_t kCardAddressMask = 0xFFFFF;  // the card sees the low 20 bits

// Thrown from deep inside the sample reading and caught in mxm_to_module, so a half-built module
// is never handed out.
struct Failure {
  std::string what;
};

// The card byte address of a 16-bit sample's address form: bits 18 and 19
// in place, bits 0..16 moved up by one.
std::uint32_t byte_address16(std::uint32_t form) { return (form & 0xC0000u) | ((form & 0x1FFFFu) << 1); }

// Made for a single run(): the pattern row counts are appended to the caller's vector and the
// sample buffer is kept between steps. The file is only viewed, so its bytes must outlive the
// reader.
class Reader {
 public:
  Reader(std::span<const std::uint8_t> file, std::uint32_t most_rows, std::vector<std::uint32_t>& pattern_rows)
      : f_(file), most_rows_(most_rows), pattern_rows_(pattern_rows) {}

  tools::Module run() {
    const std::uint8_t* image = f_.data();
    tools::Module m;
    m.channels = read_u32(image + hdr::channel_count);
    m.speed = image[hdr::initial_speed];
    m.tempo = image[hdr::initial_tempo];
    const std::uint8_t flags = image[hdr::flags];
    m.linear = (flags & player::kFlagLinear) != 0;
    m.keep_panning = (flags & player::kFlagKeepPanning) != 0;
    m.delta_coded = (flags & player::kFlagDeltaCoded) != 0;
    m.pitch_min = static_cast<std::int32_t>(read_u32(image + hdr::pitch_min));
    m.pitch_max = static_cast<std::int32_t>(read_u32(image + hdr::pitch_max));
    std::copy_n(image + hdr::initial_panning, 32, m.panning.begin());
    const std::uint32_t song_length = read_u32(image + hdr::song_length);
    m.orders.assign(image + hdr::order_table, image + hdr::order_table + song_length);
    m.restart = read_u32(image + hdr::restart_position);

    // The patterns the order list plays keep their numbers; numbers below
    // the highest that no order plays get an empty one-row pattern.
    const std::uint8_t highest = *std::max_element(m.orders.begin(), m.orders.end());
    // With orders 0 and 2, three patterns result and number 1 is the empty one, so the order list
    // needs no renumbering.
    std::vector<bool> played(highest + 1u, false);
    for (std::uint8_t o : m.orders) played[o] = true;
    for (unsigned p = 0; p <= highest; ++p) {
      // Pushed before the pattern is read, since pattern() overwrites the last entry with the
      // count from the file.
      pattern_rows_.push_back(1);
      m.patterns.push_back(played[p] ? pattern(read_u32(image + hdr::pattern_table + player::kTableEntryBytes * p), m.channels)
                                     : tools::Pattern{1});
    }

    // Must come before the instruments: sample() takes its points from the decoded block.
    decode_samples(flags);
    const std::uint32_t instruments = read_u32(image + hdr::instrument_count);
    for (std::uint32_t i = 0; i < instruments; ++i)
      m.instruments.push_back(instrument(read_u32(image + hdr::instrument_table + player::kTableEntryBytes * i), i));
    if (instruments > 0) {
      namespace rec = player::instrument_offset;
      // The song name is stored in the first instrument's record, so a module without instruments
      // gets none here.
      m.name = text(image + read_u32(image + hdr::instrument_table) + rec::source_song_name, rec::source_song_name_bytes);
    }
    return m;
  }

 private:
  // A pattern read as the sequencer reads it (the image check has walked
  // every row of it inside the file).
  tools::Pattern pattern(std::uint32_t offset, std::uint32_t channels) const {
    const std::uint8_t* at = f_.data() + offset;
    const std::uint32_t rows = read_u32(at + player::pattern_offset::row_count);
    pattern_rows_.back() = rows;
    // The row count in the file was noted above, uncut; the limit applies only to the rows kept
    // here.
    tools::Pattern p{std::min(rows, most_rows_)};
    at += player::pattern_offset::rows;
    for (std::uint32_t r = 0; r < p.row_count(); ++r) {
      for (std::uint32_t c = 0; c < channels; ++c) {
        const std::uint8_t flag = *at;
        // Entries are matched in rising channel order. A flag for a later channel stays unread
        // until c reaches it, and a zero flag stays put until the row ends.
        if (flag == 0 || (flag & player::kEntryChannelMask) != c) continue;
        ++at;
        tools::Cell cell{.channel = static_cast<std::uint8_t>(c)};
        // Only the fields whose bit is set take up bytes, in this fixed order, so skipping one
        // wrongly would shift everything after it.
        if (flag & player::kEntryNote) {
          cell.note = at[0];
          cell.instrument = at[1];
          at += 2;
        }
        if (flag & player::kEntryVolume) cell.volume = *at++;
        if (flag & player::kEntryEffect) {
          cell.effect = at[0];
          cell.param = at[1];
          at += 2;
        }
        p.rows[r].push_back(cell);
      }
      ++at;  // the row's zero byte
    }
    return p;
  }

  // The sample data as the card holds them after the upload: decoded when
  // they are stored as differences.
  void decode_samples(std::uint8_t flags) {
    const std::uint8_t* image = f_.data();
    const std::uint32_t offset = read_u32(image + hdr::sample_data_offset);
    const std::uint32_t bytes8 = read_u32(image + hdr::sample8_bytes);
    const std::uint64_t bytes = bytes8 + 2 * std::uint64_t{read_u32(image + hdr::sample16_words)};
    // Copied because the decoding works in place. The 8-bit data comes first, the 16-bit words
    // after it.
    block_.assign(image + offset, image + offset + bytes);
    if (!(flags & player::kFlagDeltaCoded)) return;
    std::uint8_t sum8 = 0;
    // The sum wraps at 256 and runs on across sample borders: 0x7F then 0x02 gives 0x7F, 0x81. A
    // single sample therefore cannot be decoded alone.
    for (std::uint32_t k = 0; k < bytes8; ++k) block_[k] = sum8 = static_cast<std::uint8_t>(sum8 + block_[k]);
    // The 16-bit words start a new sum from zero, low byte first: FF 00, 02 00 becomes FF 00, 01
    // 01.
    std::uint16_t sum16 = 0;
    for (std::uint64_t k = bytes8; k + 1 < bytes; k += 2) {
      sum16 = static_cast<std::uint16_t>(sum16 + (block_[k] | (block_[k + 1] << 8)));
      block_[k] = static_cast<std::uint8_t>(sum16);
      block_[k + 1] = static_cast<std::uint8_t>(sum16 >> 8);
    }
  }

  tools::Instrument instrument(std::uint32_t offset, std::uint32_t index) const {
    const player::MxmInstrument r{f_.data() + offset};
    const std::string name = "instrument " + std::to_string(index + 1);
    tools::Instrument ins;
    for (unsigned k = 0; k < player::kKeymapNotes; ++k) ins.keymap[k] = r.keymap(k);
    ins.fadeout = r.fadeout();
    ins.autovib = {r.autovib_wave(), r.autovib_sweep(), r.autovib_depth(), r.autovib_rate()};
    ins.volume_envelope = envelope(r.volume_envelope());
    ins.panning_envelope = envelope(r.panning_envelope());
    namespace rec = player::instrument_offset;
    const std::uint8_t* record = f_.data() + offset;
    ins.volume_envelope_off = record[rec::source_envelopes] & rec::source_volume_envelope_off;
    ins.name = text(record + rec::source_name, rec::source_name_bytes);
    for (std::uint32_t s = 0; s < r.sample_count(); ++s)
      ins.samples.push_back(sample(r.sample(s), name + " sample " + std::to_string(s)));
    return ins;
  }

  // All 12 points as stored, with the end, sustain and loop numbers.
  static tools::Envelope envelope(const player::MxmEnvelope& env) {
    tools::Envelope e;
    for (unsigned p = 0; p < player::kEnvelopePoints; ++p) e.points.push_back({env.length(p), env.value(p)});
    e.end = env.end();
    e.sustain = env.sustain();
    e.loop_start = env.loop_start();
    e.loop_end = env.loop_end();
    return e;
  }

  // A sample's points from the card addresses of its header: a looping
  // sample runs from its start to just before its end address, where the
  // card returns to the loop address; any other runs up to its end address.
  tools::Sample sample(const player::MxmSample& h, const std::string& name) const {
    tools::Sample s;
    const std::uint8_t mode = h.voice_mode();
    s.sixteen_bit = (mode & kModeSixteenBit) != 0;
    s.default_volume = h.default_volume();
    s.default_panning = h.default_panning();
    s.transpose = h.transpose();
    const std::uint32_t start = h.start_address() & kCardAddressMask;
    const std::uint32_t loop = h.loop_address() & kCardAddressMask;
    const std::uint32_t end = h.end_address() & kCardAddressMask;
    const bool looping = (mode & kModeLoop) != 0;
    // The loop may begin at the very start but must lie before the end. Without a loop, end equal
    // to start is a sample of one point.
    if (end < start || (looping && (loop < start || loop >= end)))
      throw Failure{name + " has addresses that do not make a sample (start " + std::to_string(start) + ", loop " +
                    std::to_string(loop) + ", end " + std::to_string(end) + ")"};
    // Start 100 and end 200 give 100 points when looping, 101 otherwise.
    const std::uint32_t count = looping ? end - start : end - start + 1;
    // The offset in a bank has 17 bits. Start 0x1FFFF with two points would carry into bit 17,
    // which byte_address16 drops.
    if (s.sixteen_bit && ((start & 0x1FFFFu) + count > 0x20000u))
      throw Failure{name + " runs across a 256 KiB bank of card memory"};
    // Card addresses serve directly as offsets into the block. The 16-bit form 0x40010 becomes
    // byte 0x40020.
    const std::uint64_t first = s.sixteen_bit ? byte_address16(start) : start;
    const std::uint64_t width = s.sixteen_bit ? 2 : 1;
    // 64-bit arithmetic, and checked before the resize, so the loop below stays inside the block.
    if (first + count * width > block_.size())
      throw Failure{name + " lies outside the sample data (" + std::to_string(block_.size()) + " bytes)"};
    s.points.resize(count);
    for (std::uint32_t k = 0; k < count; ++k) {
      const std::uint8_t* p = block_.data() + first + k * width;
      s.points[k] = s.sixteen_bit ? static_cast<std::int16_t>(p[0] | (p[1] << 8)) : static_cast<std::int8_t>(p[0]);
    }
    if (looping) {
      s.loop = (mode & kModeBidirectional) ? tools::Loop::bidirectional : tools::Loop::forward;
      // Loop points count from the sample's first point: start 100, loop 150, end 200 give 50 and
      // 100.
      s.loop_start = loop - start;
      s.loop_end = count;
    }
    return s;
  }

  std::span<const std::uint8_t> f_;
  std::uint32_t most_rows_;
  std::vector<std::uint32_t>& pattern_rows_;
  // Filled by decode_samples() and read by sample().
  std::vector<std::uint8_t> block_;
};

}  // namespace

MxmReadResult mxm_to_module(std::span<const std::uint8_t> file, std::uint32_t most_rows) {
  MxmReadResult result;
  const std::string problem = player::module_image_problem(file.data(), file.size());
  if (!problem.empty()) {
    result.error = problem;
    return result;
  }
  try {
    // The row counts are filled in by reference, so they can remain in the result even when a
    // sample fails and there is no module.
    result.module = Reader(file, most_rows, result.pattern_rows).run();
  } catch (const Failure& f) {
    result.error = f.what;
  }
  return result;
}

}  // namespace tracker
