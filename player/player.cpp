// PlayerState and the player's own operations: take a module image, set the
// master volume, and the three queries.
#include "player/player.h"

#include <cstring>

#include "platform/cpu.h"
#include "platform/ports.h"
#include "player/image_check.h"

namespace player {

namespace {

constexpr std::uint16_t kPitModeCommand = 0x43;
constexpr std::uint16_t kPitChannel0 = 0x40;
constexpr std::uint8_t kLatchChannel0 = 0x00;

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

std::uint32_t player_take_image(std::uint8_t* image, std::size_t image_length) {
  PlayerState& ps = player_state;
  if (image_length < sizeof kMagic || std::memcmp(image, kMagic, sizeof kMagic) != 0) return 0;
  // Refused like a wrong magic: an image that would make the player read
  // outside it, index past a table or divide by zero.
  if (!module_image_problem(image, image_length).empty()) return 0;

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
  for (unsigned i = 0; i < kMaxInstruments; ++i)
    h.instrument_table[i] = base + read_u32(image + header_offset::instrument_table + kTableEntryBytes * i);
  for (unsigned p = 0; p < kMaxPatterns; ++p)
    h.pattern_table[p] = base + read_u32(image + header_offset::pattern_table + kTableEntryBytes * p);

  std::uint8_t* block = image + h.sample_data_offset;
  if (image[header_offset::flags] & kFlagDeltaCoded) {
    // Cleared in the image first, so that a second load does not decode again.
    image[header_offset::flags] = static_cast<std::uint8_t>(image[header_offset::flags] & ~kFlagDeltaCoded);
    delta_decode(block, h.sample8_bytes, h.sample16_words);
  }

  return 1;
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
