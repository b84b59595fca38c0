// The module image check: the header's counts and limits, every pattern the
// order list names, read row by row as the sequencer reads it, and every
// instrument record with its envelopes and the samples its keymap plays.
// Each pattern is walked once however many orders name it, and a row costs
// its entries, not the channel count, so the check is linear in the size of
// the module.
#include "player/image_check.h"

#include <bitset>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "player/mxm_format.h"

namespace player {

namespace {

constexpr std::uint8_t kLastAutovibWave = 3;
constexpr std::uint16_t kFullVolume = 64;          // volumes and envelope values are 0..64

constexpr std::uint8_t kModeBits = kModeSixteenBit | kModeLoop | kModeBidirectional;

constexpr std::uint64_t kUploadSlice = 16;          // the upload copies whole 16-byte slices
constexpr std::uint64_t kCardMemoryBytes = 1u << 20;
constexpr std::uint32_t kBankBits = 0xC0000;        // a 16-bit address keeps its 256 KiB bank here
constexpr std::uint32_t kWordIndexBits = 0x1FFFF;   // and counts 16-bit points within it here

// printf-style text for a problem.
__attribute__((format(printf, 1, 2))) std::string say(const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

class ImageCheck {
 public:
  ImageCheck(const std::uint8_t* image, std::size_t length) : image_(image), length_(length) {}

  std::string problem() {
    if (length_ < sizeof kMagic || std::memcmp(image_, kMagic, sizeof kMagic) != 0)
      return "not an MXM module (it does not begin with \"MXM\" and a zero byte)";
    if (length_ < kHeaderBytes)
      return say("cut short: %zu bytes, less than the %zu-byte header", length_, kHeaderBytes);
    const std::uint32_t song_length = u32(header_offset::song_length);
    const std::uint32_t restart = u32(header_offset::restart_position);
    const std::uint32_t channel_count = u32(header_offset::channel_count);
    const std::uint32_t instrument_count = u32(header_offset::instrument_count);
    if (song_length == 0 || song_length > kMaxOrders) return say("song length %u is not 1..256", song_length);
    if (restart >= song_length)
      return say("restart position %u is not below the song length %u", restart, song_length);
    if (channel_count == 0 || channel_count > kMaxChannels)
      return say("channel count %u is not 1..32", channel_count);
    if (instrument_count > kMaxInstruments) return say("instrument count %u is above 128", instrument_count);
    if (image_[header_offset::initial_tempo] == 0) return "initial tempo is 0";
    // The clamp would put every note at the upper limit.
    const auto pitch_min = static_cast<std::int32_t>(u32(header_offset::pitch_min));
    const auto pitch_max = static_cast<std::int32_t>(u32(header_offset::pitch_max));
    if (pitch_min > pitch_max)
      return say("the lower pitch limit %d is above the upper pitch limit %d", pitch_min, pitch_max);

    const std::uint64_t block = u32(header_offset::sample_data_offset);
    sample8_bytes_ = u32(header_offset::sample8_bytes);
    const std::uint64_t sample16_words = u32(header_offset::sample16_words);
    const std::uint64_t block_bytes = sample8_bytes_ + 2 * sample16_words;
    if (!inside(block, block_bytes))
      return say("the sample data (%llu bytes at file offset %llu) run past the end of the file (%zu bytes)",
                 static_cast<unsigned long long>(block_bytes), static_cast<unsigned long long>(block), length_);
    if (sample16_words != 0 && sample8_bytes_ % 2 != 0)
      return say("the 8-bit sample data are %llu bytes, an odd number, so the 16-bit data behind them would lie "
                 "at odd card addresses",
                 static_cast<unsigned long long>(sample8_bytes_));
    if ((image_[header_offset::flags] & kFlagDeltaCoded) && block_bytes > 0) {
      coded_block_ = block;
      coded_block_end_ = block + block_bytes;
    }
    // What reaches the card: whole slices, and no more than its memory.
    uploaded_ = block_bytes / kUploadSlice * kUploadSlice;
    if (uploaded_ > kCardMemoryBytes) uploaded_ = kCardMemoryBytes;

    std::bitset<256> walked;  // patterns already found sound
    for (std::uint32_t k = 0; k < song_length; ++k) {
      const std::uint8_t pattern = image_[header_offset::order_table + k];
      if (walked[pattern]) continue;
      const std::string why = pattern_problem(u32(header_offset::pattern_table + kTableEntryBytes * pattern), channel_count);
      if (!why.empty()) return say("pattern %u (order %u) ", pattern, k) + why;
      walked[pattern] = true;
    }
    for (std::uint32_t i = 0; i < instrument_count; ++i) {
      const std::uint32_t offset = u32(header_offset::instrument_table + kTableEntryBytes * i);
      const std::string why = instrument_problem(offset);
      if (!why.empty()) return say("instrument %u (file offset %u): ", i + 1, offset) + why;
    }
    return {};
  }

 private:
  std::uint32_t u32(std::size_t offset) const { return read_u32(image_ + offset); }
  bool inside(std::uint64_t offset, std::uint64_t bytes) const {
    return offset <= length_ && bytes <= length_ - offset;
  }
  // The delta decoding rewrites the sample block in place after the checks:
  // a pattern or instrument record that shares bytes with it would no longer
  // be what was checked.
  bool clear_of_coded_block(std::uint64_t begin, std::uint64_t end) const {
    return end <= coded_block_ || begin >= coded_block_end_;
  }

  // Every row read as the sequencer reads it: entries in ascending channel
  // order, channel numbers below the channel count, notes 0..97, extended
  // commands with a value of 0..15, a zero byte after each row, all inside
  // the image. A well-formed row reads the same way when rows are skipped,
  // so both ways of walking stay inside.
  std::string pattern_problem(std::uint32_t offset, std::uint32_t channel_count) const {
    if (!inside(offset, 4)) return say("lies past the end of the file (file offset %u)", offset);
    const std::uint32_t row_count = u32(offset);
    if (row_count == 0) return "has 0 rows";  // row 0 is read whatever the count says
    std::uint64_t at = std::uint64_t{offset} + pattern_offset::rows;
    for (std::uint32_t r = 0; r < row_count; ++r) {
      unsigned next_channel = 0;  // the lowest channel the next entry may have
      for (;;) {
        if (!inside(at, 1)) return say("runs past the end of the file in row %u", r);
        const std::uint8_t flag = image_[at];
        if (flag == 0) break;
        const unsigned c = flag & kEntryChannelMask;
        // The sequencer would leave such an entry unread and take it for
        // the row's end.
        if (c < next_channel || c >= channel_count)
          return say("has an entry for channel %u in row %u that is out of channel order or not below the "
                     "channel count %u",
                     c, r, channel_count);
        const std::uint64_t cells = entry_cell_bytes(flag);
        if (!inside(at, 1 + cells)) return say("runs past the end of the file in row %u", r);
        if ((flag & kEntryNote) && image_[at + 1] > kNoteKeyOff)  // indexes the keymap
          return say("has note value %u in row %u, channel %u (notes are 0..97)", image_[at + 1], r, c);
        if (flag & kEntryEffect) {
          const std::uint8_t effect = image_[at + cells - 1];
          const std::uint8_t param = image_[at + cells];
          // A pattern loop counts its passes in 8 bits: E6 with 255 would
          // loop for ever.
          if (effect >= effect::first_extended && effect < kEffectCount && param > effect::last_extended_value)
            return say("has effect E%X with value %u in row %u, channel %u (an extended command's value is 0..15)",
                       effect - effect::first_extended, param, r, c);
        }
        at += 1 + cells;
        next_channel = c + 1;
      }
      ++at;
    }
    if (!clear_of_coded_block(offset, at))
      return "shares bytes with the delta-coded sample data, which the player decodes in place";
    return {};
  }

  std::string instrument_problem(std::uint32_t offset) const {
    if (!inside(offset, kInstrumentHeaderBytes)) return "its record runs past the end of the file";
    const MxmInstrument ins{image_ + offset};
    const std::uint64_t record_bytes = kInstrumentHeaderBytes + std::uint64_t{kSampleHeaderBytes} * ins.sample_count();
    if (!inside(offset, record_bytes))
      return say("its %u sample headers run past the end of the file", ins.sample_count());
    if (!clear_of_coded_block(offset, offset + record_bytes))
      return "its record shares bytes with the delta-coded sample data, which the player decodes in place";
    if (ins.autovib_wave() > kLastAutovibWave) return say("auto-vibrato waveform %u is not 0..3", ins.autovib_wave());
    std::string why = envelope_problem("volume", ins.volume_envelope());
    if (why.empty()) why = envelope_problem("panning", ins.panning_envelope());
    if (!why.empty()) return why;
    // The samples that notes can play; headers that no keymap entry names
    // are never read.
    std::bitset<256> seen;
    for (unsigned n = 0; n < kKeymapNotes; ++n) {
      const std::uint8_t s = ins.keymap(n);
      if (s >= ins.sample_count() || seen[s]) continue;
      seen[s] = true;
      why = sample_problem(ins.sample(s));
      if (!why.empty()) return say("sample %u ", s) + why;
    }
    return {};
  }

  // The envelope walk stays on points 0..11 and never divides by a zero
  // length: the end point is at most 11, every segment before it lasts at
  // least one tick, and a loop that the walk takes (its end point before
  // the envelope's end, with a segment longer than one tick) must lead back
  // to a point at or before the end; from a later point the walk would climb
  // past point 11. Sustain and loop numbers that the walk never reaches are
  // harmless. The values the walk reads are 0..64: a larger one would wrap
  // the channel's volume, so that 128 plays silent.
  static std::string envelope_problem(const char* which, const MxmEnvelope& env) {
    const unsigned end = env.end();
    if (end >= kEnvelopePoints) return say("its %s envelope's end point %u is above 11", which, end);
    for (unsigned p = 0; p < end; ++p)
      if (env.length(p) == 0) return say("its %s envelope's point %u lasts 0 ticks", which, p);
    for (unsigned p = 0; p <= end; ++p)
      if (env.value(p) > kFullVolume)
        return say("its %s envelope's point %u has the value %u (values are 0..64)", which, p, env.value(p));
    const unsigned loop_end = env.loop_end();
    const bool loop_taken = loop_end < end && env.length(loop_end) > 1;
    if (loop_taken && env.loop_start() > end)
      return say("its %s envelope loops back to point %u, after its end point %u", which, env.loop_start(), end);
    return {};
  }

  // A sample plays the card memory that the upload filled: its addresses
  // lie inside the uploaded data (a 16-bit sample's in the 16-bit part, in
  // the 16-bit form, within one 256 KiB bank), it starts at or before its
  // end, and a looping sample's loop starts at or before its end. Its mode
  // has only the sample's bits of the voice control (the others would stop
  // the voice, turn it round or ask for an interrupt), and its volume is
  // 0..64 (a larger one would wrap).
  std::string sample_problem(const MxmSample& sample) const {
    const std::uint8_t mode = sample.voice_mode();
    if (mode & ~kModeBits)
      return say("has the voice mode 0x%02X: bits other than 16-bit (0x04), loop (0x08) and bidirectional (0x10)",
                 mode);
    if (sample.default_volume() > kFullVolume)
      return say("has the default volume %u (volumes are 0..64)", sample.default_volume());
    const bool sixteen_bit = mode & kModeSixteenBit;
    const struct {
      const char* name;
      std::uint32_t address;
    } addresses[] = {{"start", sample.start_address()}, {"loop", sample.loop_address()}, {"end", sample.end_address()}};
    for (const auto& a : addresses) {
      if (sixteen_bit && !sixteen_bit_point_inside(a.address))
        return say("(16-bit) has its %s address 0x%06X outside the uploaded 16-bit data (card bytes %llu..%llu)",
                   a.name, a.address, static_cast<unsigned long long>(sample8_bytes_),
                   static_cast<unsigned long long>(uploaded_) - 1);
      if (!sixteen_bit && a.address >= uploaded_)
        return uploaded_ == 0 ? say("has its %s address 0x%06X, but no sample data reach the card", a.name, a.address)
                              : say("has its %s address 0x%06X outside the uploaded data (card bytes 0..%llu)",
                                    a.name, a.address, static_cast<unsigned long long>(uploaded_) - 1);
    }
    if (sample.start_address() > sample.end_address())
      return say("starts after its end (start address 0x%06X, end address 0x%06X)", sample.start_address(),
                 sample.end_address());
    if ((mode & kModeLoop) && sample.loop_address() > sample.end_address())
      return say("has its loop start after its end (loop address 0x%06X, end address 0x%06X)", sample.loop_address(),
                 sample.end_address());
    if (sixteen_bit && ((sample.start_address() & kBankBits) != (sample.end_address() & kBankBits) ||
                        (sample.loop_address() & kBankBits) != (sample.end_address() & kBankBits)))
      return "(16-bit) crosses a 256 KiB bank of card memory";
    return {};
  }

  // A 16-bit point address names the word at byte (bank) | (index << 1);
  // both of its bytes must be in the uploaded 16-bit data.
  bool sixteen_bit_point_inside(std::uint32_t address) const {
    if (address & ~(kBankBits | kWordIndexBits)) return false;
    const std::uint64_t byte = (address & kBankBits) | ((address & kWordIndexBits) << 1);
    return byte >= sample8_bytes_ && byte + 2 <= uploaded_;
  }

  const std::uint8_t* image_;
  std::size_t length_;
  std::uint64_t coded_block_ = 0, coded_block_end_ = 0;  // empty unless delta-coded
  std::uint64_t sample8_bytes_ = 0;
  std::uint64_t uploaded_ = 0;  // bytes of sample data on the card
};

}  // namespace

std::string module_image_problem(const std::uint8_t* image, std::size_t length) {
  return ImageCheck{image, length}.problem();
}

}  // namespace player
