// Load, start and stop: the player's operations that reach the card and the
// timer as well as the player's state.
#include "driver/driver.h"

#include "driver/timer.h"
#include "gus/gus_access.h"
#include "player/player.h"
#include "player/tables.h"

namespace driver {

using player::player_state;

std::uint32_t player_load(std::uint32_t port_source, std::uint32_t longest_slice, std::uint8_t* image,
                          std::size_t image_length) {
  player::PlayerState& ps = player_state;
  ps.max_slice = longest_slice;
  ps.master_volume = 64;

  if (port_source & player::kPortSourceDirect)
    ps.gus_port = port_source & ~player::kPortSourceDirect;
  else
    ps.gus_port = gus::ultrasnd_port(static_cast<std::uint16_t>(port_source));

  // A refused image leaves before the upload and the tables, but the slice limit, master volume
  // and port are already overwritten.
  if (!player::player_take_image(image, image_length)) return 0;

  const player::MxmHeader& h = ps.header;
  // The length is in bytes, so 16-bit words count double: 1000 bytes and 500 words give 2000.
  gus::gus_upload(image + h.sample_data_offset, h.sample8_bytes + 2 * h.sample16_words);
  player::build_tables();
  return 1;
}

// Needs a module that player_load accepted, as speed, tempo and panning come from its header.
void player_start(std::uint32_t start_order) {
  player::PlayerState& ps = player_state;
  ps.order = start_order;
  ps.next_order = static_cast<std::int32_t>(start_order);
  ps.row = 0;

  gus::gus_start();

  for (unsigned c = 0; c < 32; ++c) {
    ps.channels[c] = player::ChannelState{};
    ps.channels[c].panning = ps.header.initial_panning[c];
  }

  ps.global_volume = 64;
  ps.next_row = 0;
  ps.sync_value = 0;
  ps.speed = ps.header.initial_speed;
  ps.tick = static_cast<std::uint8_t>(ps.header.initial_speed - 1);
  ps.timer_period = player::kTempoDividend / ps.header.initial_tempo;

  // Comes last: ticks can run once the vector is set, and the clock offset is computed from
  // timer_period.
  timer_install();
}

void player_stop() {
  // The timer goes first, so that no later tick's voice output reaches the stopped card.
  timer_restore();
  gus::gus_stop();
}

}  // namespace driver
