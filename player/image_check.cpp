// The module image check: the header's counts and limits, every pattern the
// order list names, read row by row as the sequencer reads it, and every
// instrument record with its envelopes.
#include "player/image_check.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "player/mxm_format.h"

namespace player {

namespace {

constexpr std::uint8_t kMagic[4] = {'M', 'X', 'M', 0};
constexpr std::uint32_t kMaxChannels = 32;
constexpr std::uint32_t kMaxInstruments = 128;
constexpr std::uint32_t kMaxOrders = 256;
constexpr unsigned kEnvelopePoints = 12;
constexpr std::uint8_t kLastAutovibWave = 3;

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

    const std::uint64_t block = u32(header_offset::sample_data_offset);
    const std::uint64_t block_bytes =
        std::uint64_t{u32(header_offset::sample8_bytes)} + 2 * std::uint64_t{u32(header_offset::sample16_words)};
    if (!inside(block, block_bytes))
      return say("the sample data (%llu bytes at file offset %llu) run past the end of the file (%zu bytes)",
                 static_cast<unsigned long long>(block_bytes), static_cast<unsigned long long>(block), length_);
    if ((image_[header_offset::flags] & kFlagDeltaCoded) && block_bytes > 0) {
      coded_block_ = block;
      coded_block_end_ = block + block_bytes;
    }

    for (std::uint32_t k = 0; k < song_length; ++k) {
      const std::uint8_t pattern = image_[header_offset::order_table + k];
      const std::string why = pattern_problem(u32(header_offset::pattern_table + 4u * pattern), channel_count);
      if (!why.empty()) return say("pattern %u (order %u) ", pattern, k) + why;
    }
    for (std::uint32_t i = 0; i < instrument_count; ++i) {
      const std::uint32_t offset = u32(header_offset::instrument_table + 4u * i);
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
  // order, channel numbers below the channel count, notes 0..97, a zero byte
  // after each row, all inside the image. A well-formed row reads the same
  // way when rows are skipped, so both ways of walking stay inside.
  std::string pattern_problem(std::uint32_t offset, std::uint32_t channel_count) const {
    if (!inside(offset, 4)) return say("lies past the end of the file (file offset %u)", offset);
    const std::uint32_t row_count = u32(offset);
    if (row_count == 0) return "has 0 rows";  // row 0 is read whatever the count says
    std::uint64_t at = std::uint64_t{offset} + 4;
    for (std::uint32_t r = 0; r < row_count; ++r) {
      for (std::uint32_t c = 0; c < channel_count; ++c) {
        if (!inside(at, 1)) return say("runs past the end of the file in row %u", r);
        const std::uint8_t flag = image_[at];
        if (flag == 0 || (flag & kEntryChannelMask) != c) continue;
        const std::uint64_t cells = ((flag & kEntryNote) ? 2 : 0) + ((flag & kEntryVolume) ? 1 : 0) +
                                    ((flag & kEntryEffect) ? 2 : 0);
        if (!inside(at, 1 + cells)) return say("runs past the end of the file in row %u", r);
        if ((flag & kEntryNote) && image_[at + 1] > kNoteKeyOff)  // indexes the keymap
          return say("has note value %u in row %u, channel %u (notes are 0..97)", image_[at + 1], r, c);
        at += 1 + cells;
      }
      if (!inside(at, 1)) return say("runs past the end of the file in row %u", r);
      if (image_[at] != 0)
        return say("has an entry for channel %u in row %u that is out of channel order or not below the channel "
                   "count %u",
                   image_[at] & kEntryChannelMask, r, channel_count);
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
    return why;
  }

  // The envelope walk stays on points 0..11 and never divides by a zero
  // length: the end point is at most 11, every segment before it lasts at
  // least one tick, and a loop that the walk takes (its end point before
  // the envelope's end, with a segment longer than one tick) must lead back
  // to a point at or before the end; from a later point the walk would climb
  // past point 11. Sustain and loop numbers that the walk never reaches are
  // harmless.
  static std::string envelope_problem(const char* which, const MxmEnvelope& env) {
    const unsigned end = env.end();
    if (end >= kEnvelopePoints) return say("its %s envelope's end point %u is above 11", which, end);
    for (unsigned p = 0; p < end; ++p)
      if (env.length(p) == 0) return say("its %s envelope's point %u lasts 0 ticks", which, p);
    const unsigned loop_end = env.loop_end();
    const bool loop_taken = loop_end < end && env.length(loop_end) > 1;
    if (loop_taken && env.loop_start() > end)
      return say("its %s envelope loops back to point %u, after its end point %u", which, env.loop_start(), end);
    return {};
  }

  const std::uint8_t* image_;
  std::size_t length_;
  std::uint64_t coded_block_ = 0, coded_block_end_ = 0;  // empty unless delta-coded
};

}  // namespace

std::string module_image_problem(const std::uint8_t* image, std::size_t length) {
  return ImageCheck{image, length}.problem();
}

}  // namespace player
