// PlayerState and the player's seven operations: load a module image, start
// and stop the music, set the master volume, and the three queries.
#include "player/player.h"

#include <cstring>

#include "gus/gus_access.h"
#include "gus/timer.h"
#include "platform/cpu.h"
#include "platform/ports.h"
#include "player/tables.h"

namespace player {

PlayerState player_state;

namespace {

constexpr std::uint8_t kMagic[4] = {'M', 'X', 'M', 0};
constexpr std::uint32_t kMaxChannels = 32;
constexpr std::uint32_t kMaxInstruments = 128;
constexpr std::uint32_t kMaxOrders = 256;
constexpr unsigned kEnvelopePoints = 12;
constexpr std::uint8_t kLastAutovibWave = 3;
constexpr std::uint16_t kPitModeCommand = 0x43;
constexpr std::uint16_t kPitChannel0 = 0x40;
constexpr std::uint8_t kLatchChannel0 = 0x00;

// The module image is outside input: before the player takes it, every
// place that the loader, the sequencer, the note trigger and the instrument
// stage will read is checked to lie inside the image, and every value that
// they use as an index or a divisor to be in range. Nothing is changed here.
class ImageCheck {
 public:
  ImageCheck(const std::uint8_t* image, std::size_t length) : image_(image), length_(length) {}

  bool playable() {
    if (length_ < kHeaderBytes) return false;
    const std::uint32_t song_length = u32(header_offset::song_length);
    const std::uint32_t channel_count = u32(header_offset::channel_count);
    const std::uint32_t instrument_count = u32(header_offset::instrument_count);
    if (song_length == 0 || song_length > kMaxOrders) return false;
    if (u32(header_offset::restart_position) >= song_length) return false;
    if (channel_count == 0 || channel_count > kMaxChannels) return false;
    if (instrument_count > kMaxInstruments) return false;
    if (image_[header_offset::initial_tempo] == 0) return false;

    const std::uint64_t block = u32(header_offset::sample_data_offset);
    const std::uint64_t block_bytes =
        std::uint64_t{u32(header_offset::sample8_bytes)} + 2 * std::uint64_t{u32(header_offset::sample16_words)};
    if (!inside(block, block_bytes)) return false;
    if ((image_[header_offset::flags] & kFlagDeltaCoded) && block_bytes > 0) {
      coded_block_ = block;
      coded_block_end_ = block + block_bytes;
    }

    for (std::uint32_t k = 0; k < song_length; ++k) {
      const std::uint8_t pattern = image_[header_offset::order_table + k];
      if (!pattern_ok(u32(header_offset::pattern_table + 4u * pattern), channel_count)) return false;
    }
    for (std::uint32_t i = 0; i < instrument_count; ++i)
      if (!instrument_ok(u32(header_offset::instrument_table + 4u * i))) return false;
    return true;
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
  bool pattern_ok(std::uint32_t offset, std::uint32_t channel_count) const {
    if (!inside(offset, 4)) return false;
    const std::uint32_t row_count = u32(offset);
    if (row_count == 0) return false;  // row 0 is read whatever the count says
    std::uint64_t at = offset + 4;
    for (std::uint32_t r = 0; r < row_count; ++r) {
      for (std::uint32_t c = 0; c < channel_count; ++c) {
        if (!inside(at, 1)) return false;
        const std::uint8_t flag = image_[at];
        if (flag == 0 || (flag & kEntryChannelMask) != c) continue;
        const std::uint64_t cells = ((flag & kEntryNote) ? 2 : 0) + ((flag & kEntryVolume) ? 1 : 0) +
                                    ((flag & kEntryEffect) ? 2 : 0);
        if (!inside(at, 1 + cells)) return false;
        if ((flag & kEntryNote) && image_[at + 1] > kNoteKeyOff) return false;  // indexes the keymap
        at += 1 + cells;
      }
      if (!inside(at, 1) || image_[at] != 0) return false;
      ++at;
    }
    return clear_of_coded_block(offset, at);
  }

  bool instrument_ok(std::uint32_t offset) const {
    if (!inside(offset, kInstrumentHeaderBytes)) return false;
    const MxmInstrument ins{image_ + offset};
    const std::uint64_t record_bytes = kInstrumentHeaderBytes + std::uint64_t{kSampleHeaderBytes} * ins.sample_count();
    if (!inside(offset, record_bytes) || !clear_of_coded_block(offset, offset + record_bytes)) return false;
    if (ins.autovib_wave() > kLastAutovibWave) return false;
    return envelope_ok(ins.volume_envelope()) && envelope_ok(ins.panning_envelope());
  }

  // The envelope walk stays on points 0..11 and never divides by a zero
  // length: the end point is at most 11, every segment before it lasts at
  // least one tick, and a loop that the walk takes (its end point before
  // the envelope's end, with a segment longer than one tick) must lead back
  // to a point at or before the end; from a later point the walk would climb
  // past point 11. Sustain and loop numbers that the walk never reaches are
  // harmless.
  static bool envelope_ok(const MxmEnvelope& env) {
    const unsigned end = env.end();
    if (end >= kEnvelopePoints) return false;
    for (unsigned p = 0; p < end; ++p)
      if (env.length(p) == 0) return false;
    const unsigned loop_end = env.loop_end();
    const bool loop_taken = loop_end < end && env.length(loop_end) > 1;
    if (loop_taken && env.loop_start() > end) return false;
    return true;
  }

  const std::uint8_t* image_;
  std::size_t length_;
  std::uint64_t coded_block_ = 0, coded_block_end_ = 0;  // empty unless delta-coded
};

void delta_decode(std::uint8_t* block, std::uint32_t bytes8, std::uint32_t words16) {
  std::uint8_t sum8 = 0;
  for (std::uint32_t i = 0; i < bytes8; ++i) {
    sum8 = static_cast<std::uint8_t>(sum8 + block[i]);
    block[i] = sum8;
  }
  // The 16-bit part is its own stream, starting again from 0.
  std::uint8_t* words = block + bytes8;
  std::uint16_t sum16 = 0;
  for (std::uint32_t w = 0; w < words16; ++w) {
    sum16 = static_cast<std::uint16_t>(sum16 + read_u16(words + 2 * w));
    words[2 * w] = static_cast<std::uint8_t>(sum16);
    words[2 * w + 1] = static_cast<std::uint8_t>(sum16 >> 8);
  }
}

}  // namespace

void player_reset_state() { player_state = PlayerState{}; }

std::uint32_t player_load(std::uint32_t port_source, std::uint32_t longest_slice, std::uint8_t* image,
                          std::size_t image_length) {
  PlayerState& ps = player_state;
  ps.max_slice = longest_slice;
  ps.master_volume = 64;

  if (port_source & kPortSourceDirect)
    ps.gus_port = port_source & ~kPortSourceDirect;
  else
    ps.gus_port = gus::ultrasnd_port(static_cast<std::uint16_t>(port_source));

  if (image_length < sizeof kMagic || std::memcmp(image, kMagic, sizeof kMagic) != 0) return 0;
  // Refused like a wrong magic: an image that would make the player read
  // outside it, index past a table or divide by zero.
  if (!ImageCheck{image, image_length}.playable()) return 0;

  MxmHeader& h = ps.header;
  std::memcpy(h.magic, image + header_offset::magic, 4);
  h.song_length = read_u32(image + header_offset::song_length);
  h.restart_position = read_u32(image + header_offset::restart_position);
  h.channel_count = read_u32(image + header_offset::channel_count);
  h.reserved_10 = read_u32(image + 0x010);
  h.instrument_count = read_u32(image + header_offset::instrument_count);
  h.initial_speed = image[header_offset::initial_speed];
  h.initial_tempo = image[header_offset::initial_tempo];
  h.flags = image[header_offset::flags];
  h.reserved_1b = image[0x01B];
  h.sample_data_offset = read_u32(image + header_offset::sample_data_offset);
  h.sample8_bytes = read_u32(image + header_offset::sample8_bytes);
  h.sample16_words = read_u32(image + header_offset::sample16_words);
  h.pitch_min = static_cast<std::int32_t>(read_u32(image + header_offset::pitch_min));
  h.pitch_max = static_cast<std::int32_t>(read_u32(image + header_offset::pitch_max));
  std::memcpy(h.initial_panning, image + header_offset::initial_panning, sizeof h.initial_panning);
  std::memcpy(h.order_table, image + header_offset::order_table, sizeof h.order_table);

  // All 384 entries become addresses in the image, used or not.
  const auto base = reinterpret_cast<std::uintptr_t>(image);
  for (unsigned i = 0; i < 128; ++i)
    h.instrument_table[i] = base + read_u32(image + header_offset::instrument_table + 4 * i);
  for (unsigned p = 0; p < 256; ++p) h.pattern_table[p] = base + read_u32(image + header_offset::pattern_table + 4 * p);

  std::uint8_t* block = image + h.sample_data_offset;
  if (image[header_offset::flags] & kFlagDeltaCoded) {
    // Cleared in the image first, so that a second load does not decode again.
    image[header_offset::flags] = static_cast<std::uint8_t>(image[header_offset::flags] & ~kFlagDeltaCoded);
    delta_decode(block, h.sample8_bytes, h.sample16_words);
  }

  gus::gus_upload(block, h.sample8_bytes + 2 * h.sample16_words);
  build_tables();
  return 1;
}

void player_start(std::uint32_t start_order) {
  PlayerState& ps = player_state;
  ps.order = start_order;
  ps.next_order = static_cast<std::int32_t>(start_order);
  ps.row = 0;

  gus::gus_start();

  for (unsigned c = 0; c < 32; ++c) {
    ps.channels[c] = ChannelState{};
    ps.channels[c].panning = ps.header.initial_panning[c];
  }

  ps.global_volume = 64;
  ps.next_row = 0;
  ps.sync_value = 0;
  ps.speed = ps.header.initial_speed;
  ps.tick = static_cast<std::uint8_t>(ps.header.initial_speed - 1);
  ps.timer_period = kTempoDividend / ps.header.initial_tempo;

  gus::timer_install();
}

void player_stop() {
  gus::timer_restore();
  gus::gus_stop();
}

void player_set_volume(std::uint8_t volume) {
  // Held to 64 here, where it is set: the volume scaling of the instrument
  // stage is exact for 0..64 only, and a larger master volume would give
  // final volumes past the 0..128 that the card's volume table covers.
  player_state.master_volume = volume > 64 ? 64 : volume;
}

std::uint8_t player_get_sync() { return player_state.sync_value; }

std::uint16_t player_get_position() {
  const PlayerState& ps = player_state;
  return static_cast<std::uint16_t>(((ps.order & 0xFF) << 8) | (ps.row & 0xFF));
}

std::uint32_t player_get_clock() {
  const PlayerState& ps = player_state;
  // The two clock fields are read in the same window as the counter, so
  // that all three belong to the same timer slice.
  const std::uint32_t flags = platform::cpu_save_flags();
  platform::cpu_disable_interrupts();
  platform::outp(kPitModeCommand, kLatchChannel0);
  const std::uint8_t low = platform::inp(kPitChannel0);
  const std::uint8_t high = platform::inp(kPitChannel0);
  const std::uint32_t base = ps.clock_base;
  const std::uint32_t slice = ps.slice_length;
  platform::cpu_restore_flags(flags);
  const std::uint32_t count = static_cast<std::uint32_t>(high) * 256u + low;
  return base + slice - count;
}

}  // namespace player
