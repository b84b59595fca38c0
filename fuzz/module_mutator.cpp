// The structure-aware module mutation: the module is read as the player
// reads it (header, the patterns the orders name, the instruments and the
// samples their keymaps name) and one place of it is given a value in range.
#include "module_mutator.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "player/mxm_format.h"

namespace fuzz {

namespace {

using namespace player;

class Mutation {
 public:
  Mutation(std::uint8_t* data, std::size_t size, unsigned seed) : d_(data), size_(size), random_(seed) {}

  // One change in range; false when the module gives no place for it.
  bool apply() {
    switch (pick(10)) {
      case 0: return header();
      case 1: return order();
      case 2: case 3: case 4: return cell();
      case 5: return row_count();
      case 6: case 7: return envelope();
      case 8: return instrument();
      default: return sample();
    }
  }

 private:
  unsigned pick(unsigned n) { return static_cast<unsigned>(random_() % n); }
  std::uint32_t u32(std::size_t at) const { return read_u32(d_ + at); }
  void put_u16(std::size_t at, std::uint16_t v) {
    d_[at] = static_cast<std::uint8_t>(v);
    d_[at + 1] = static_cast<std::uint8_t>(v >> 8);
  }
  void put_u24(std::size_t at, std::uint32_t v) {
    for (int b = 0; b < 3; ++b) d_[at + b] = static_cast<std::uint8_t>(v >> (8 * b));
  }
  void put_u32(std::size_t at, std::uint32_t v) {
    for (int b = 0; b < 4; ++b) d_[at + b] = static_cast<std::uint8_t>(v >> (8 * b));
  }
  bool inside(std::uint64_t at, std::uint64_t bytes) const { return at <= size_ && bytes <= size_ - at; }
  std::uint32_t song_length() const {
    const std::uint32_t n = u32(header_offset::song_length);
    return n == 0 || n > 256 ? 0 : n;
  }

  bool header() {
    switch (pick(8)) {
      case 0: d_[header_offset::initial_speed] = static_cast<std::uint8_t>(pick(32)); break;
      case 1: d_[header_offset::initial_tempo] = static_cast<std::uint8_t>(32 + pick(224)); break;
      case 2: d_[header_offset::flags] = static_cast<std::uint8_t>((d_[header_offset::flags] & ~3u) | pick(4)); break;
      case 3: d_[header_offset::initial_panning + pick(32)] = static_cast<std::uint8_t>(pick(256)); break;
      case 4: {  // only more channels: every entry stays below the count
        const std::uint32_t c = u32(header_offset::channel_count);
        if (c >= 32) return false;
        put_u32(header_offset::channel_count, c + 1 + pick(32 - c));
        break;
      }
      case 5: {
        const std::uint32_t n = song_length();
        if (n == 0) return false;
        put_u32(header_offset::restart_position, pick(n));
        break;
      }
      case 6: {  // limits around the pitch range of the mode, lower below upper
        const auto low = static_cast<std::int32_t>(pick(40000)) - 20000;
        put_u32(header_offset::pitch_min, static_cast<std::uint32_t>(low));
        put_u32(header_offset::pitch_max, static_cast<std::uint32_t>(low + static_cast<std::int32_t>(pick(40000))));
        break;
      }
      default: {  // a shorter song
        const std::uint32_t n = song_length();
        if (n <= 1) return false;
        const std::uint32_t shorter = 1 + pick(n - 1);
        put_u32(header_offset::song_length, shorter);
        if (u32(header_offset::restart_position) >= shorter) put_u32(header_offset::restart_position, 0);
        break;
      }
    }
    return true;
  }

  // An order names a pattern that another order names, or two orders swap.
  bool order() {
    const std::uint32_t n = song_length();
    if (n == 0) return false;
    std::uint8_t* orders = d_ + header_offset::order_table;
    const unsigned a = pick(n), b = pick(n);
    if (pick(2)) {
      orders[a] = orders[b];
    } else {
      std::swap(orders[a], orders[b]);
    }
    return true;
  }

  // The offset of a pattern that an order names, if its row count is inside.
  bool some_pattern(std::size_t& at) {
    const std::uint32_t n = song_length();
    if (n == 0) return false;
    at = u32(header_offset::pattern_table + 4u * d_[header_offset::order_table + pick(n)]);
    return inside(at, 4);
  }

  bool row_count() {
    std::size_t at;
    if (!some_pattern(at)) return false;
    const std::uint32_t rows = u32(at);
    if (rows <= 1) return false;
    put_u32(at, 1 + pick(rows - 1));  // fewer rows: the rest is never read
    return true;
  }

  // One cell of an entry of a named pattern, walked as the sequencer reads.
  bool cell() {
    std::size_t at;
    if (!some_pattern(at)) return false;
    const std::uint32_t rows = u32(at);
    std::uint64_t p = at + 4;
    std::size_t chosen = 0, seen = 0;
    std::uint8_t chosen_flag = 0;
    for (std::uint32_t r = 0; r < rows && inside(p, 1); ++r) {
      while (inside(p, 1) && d_[p] != 0) {
        const std::uint8_t flag = d_[p];
        const unsigned cells = entry_cell_bytes(flag);
        if (!inside(p, 1 + cells)) return false;
        if (cells != 0 && pick(++seen) == 0) {
          chosen = p;
          chosen_flag = flag;
        }
        p += 1 + cells;
      }
      ++p;
    }
    if (seen == 0) return false;
    std::size_t c = chosen + 1;
    const std::uint32_t instruments = u32(header_offset::instrument_count);
    std::vector<unsigned> choices;
    if (chosen_flag & kEntryNote) choices.insert(choices.end(), {0, 1});
    if (chosen_flag & kEntryVolume) choices.push_back(2);
    if (chosen_flag & kEntryEffect) choices.insert(choices.end(), {3, 3, 3});
    const unsigned which = choices[pick(static_cast<unsigned>(choices.size()))];
    const std::size_t volume_at = c + ((chosen_flag & kEntryNote) ? 2 : 0);
    const std::size_t effect_at = volume_at + ((chosen_flag & kEntryVolume) ? 1 : 0);
    switch (which) {
      case 0: d_[c] = static_cast<std::uint8_t>(pick(10) == 0 ? kNoteKeyOff : pick(97)); break;
      case 1: d_[c + 1] = static_cast<std::uint8_t>(pick(instruments + 2)); break;
      case 2: d_[volume_at] = static_cast<std::uint8_t>(pick(256)); break;
      default: {
        const auto number = static_cast<std::uint8_t>(pick(56));
        d_[effect_at] = number;
        d_[effect_at + 1] = static_cast<std::uint8_t>(number >= effect::first_extended && number < kEffectCount ? pick(16) : pick(256));
        break;
      }
    }
    return true;
  }

  // The record of an instrument in use, if its fixed part is inside.
  bool some_instrument(std::size_t& at) {
    const std::uint32_t count = u32(header_offset::instrument_count);
    if (count == 0 || count > 128) return false;
    at = u32(header_offset::instrument_table + 4u * pick(count));
    return inside(at, kInstrumentHeaderBytes);
  }

  bool instrument() {
    std::size_t at;
    if (!some_instrument(at)) return false;
    const std::uint32_t samples = u32(at + instrument_offset::sample_count);
    switch (pick(4)) {
      case 0: d_[at + instrument_offset::keymap + pick(96)] = static_cast<std::uint8_t>(pick(samples + 1)); break;
      case 1: put_u16(at + instrument_offset::fadeout, static_cast<std::uint16_t>(pick(4) == 0 ? pick(65536) : pick(4096))); break;
      case 2: d_[at + instrument_offset::autovib_wave] = static_cast<std::uint8_t>(pick(4)); break;
      default: d_[at + instrument_offset::autovib_sweep + pick(3)] = static_cast<std::uint8_t>(pick(256)); break;
    }
    return true;
  }

  // A point, the end, the sustain or the loop of one of the two envelopes;
  // new points up to a larger end get lengths of at least one tick.
  bool envelope() {
    std::size_t at;
    if (!some_instrument(at)) return false;
    const std::size_t env = at + (pick(2) ? instrument_offset::vol_env_end : instrument_offset::pan_env_end);
    const unsigned end = d_[env] > 11 ? 11 : d_[env];
    switch (pick(4)) {
      case 0: {
        const unsigned new_end = pick(12);
        for (unsigned p = 0; p < new_end; ++p)
          if (read_u16(d_ + env + 4 + 4 * p) == 0) put_u16(env + 4 + 4 * p, static_cast<std::uint16_t>(1 + pick(64)));
        d_[env] = static_cast<std::uint8_t>(new_end);
        break;
      }
      case 1: d_[env + 1 + pick(3)] = static_cast<std::uint8_t>(pick(end + 2)); break;
      case 2: put_u16(env + 4 + 4 * pick(end + 1) + 2, static_cast<std::uint16_t>(pick(65))); break;
      default: put_u16(env + 4 + 4 * pick(end + 1), static_cast<std::uint16_t>(1 + pick(pick(2) ? 16 : 32767))); break;
    }
    return true;
  }

  // One field of a sample header, addresses kept inside the sample's own
  // data (start, loop and end moved within the span they had).
  bool sample() {
    std::size_t at;
    if (!some_instrument(at)) return false;
    const std::uint32_t samples = u32(at + instrument_offset::sample_count);
    if (samples == 0 || !inside(at + kInstrumentHeaderBytes, std::uint64_t{kSampleHeaderBytes} * samples)) return false;
    const std::size_t h = at + instrument_offset::samples + kSampleHeaderBytes * pick(samples);
    const MxmSample s{d_ + h};
    switch (pick(5)) {
      case 0: d_[h + 10] = static_cast<std::uint8_t>(pick(65)); break;
      case 1: d_[h + 11] = static_cast<std::uint8_t>(pick(256)); break;
      case 2: put_u16(h + 12, static_cast<std::uint16_t>(pick(65536))); break;
      case 3: d_[h + 9] = static_cast<std::uint8_t>((s.voice_mode() & 0x04) | (pick(3) << 3)); break;
      default: {
        const std::uint32_t start = s.start_address(), end = s.end_address();
        if (start > end) return false;
        const std::uint32_t span = end - start;
        const std::uint32_t loop = start + (span ? pick(span + 1) : 0);
        put_u24(h + 3, loop);
        if (pick(2) && span) put_u24(h + 0, start + pick(loop - start + 1));
        break;
      }
    }
    return true;
  }

  std::uint8_t* d_;
  std::size_t size_;
  std::minstd_rand random_;
};

}  // namespace

std::size_t mutate_module(std::uint8_t* data, std::size_t size, std::size_t max_size, unsigned seed,
                          ByteMutator byte_mutate) {
  std::minstd_rand random(seed);
  const bool module = size >= kHeaderBytes && std::memcmp(data, "MXM", 4) == 0;
  if (!module) return byte_mutate(data, size, max_size);
  // One time in sixteen, plain bytes in a short stretch behind the header,
  // the module's size kept: the header stays sound, so that the fuzzer's
  // further mutations of the same input still find a module.
  if (random() % 16 == 0 && size > kHeaderBytes) {
    const std::size_t at = kHeaderBytes + random() % (size - kHeaderBytes);
    const std::size_t length = std::min<std::size_t>(size - at, 1 + random() % 32);
    std::vector<std::uint8_t> before(data + at, data + at + length);
    if (byte_mutate(data + at, length, length) != length) std::copy(before.begin(), before.end(), data + at);
    return size;
  }
  Mutation mutation(data, size, static_cast<unsigned>(random()));
  const unsigned changes = 1 + static_cast<unsigned>(random() % 3);
  bool changed = false;
  for (unsigned i = 0; i < changes * 4 && !changed; ++i) changed = mutation.apply();
  for (unsigned i = 1; i < changes; ++i) mutation.apply();
  return changed ? size : byte_mutate(data, size, max_size);
}

}  // namespace fuzz
