// `trace` and `syncs`: a module played on the emulated machine with the
// player's own timer, tick by tick.
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/progress.h"
#include "platform/clock_text.h"
#include "player/player.h"
#include "libvrede/player_run.h"
#include "libvrede/song_loop.h"
#include "tools/vrede-tool/commands.h"

namespace tools {

namespace {

using player::player_state;

}  // namespace

void trace(const TraceOptions& o) {
  std::vector<std::uint8_t> image = read_module_or_song(o.file);
  std::vector<unsigned> shown = o.channels;
  bool header_written = false;
  std::string channel_error;
  // The header, once the module's channel count is known: at the first
  // tick, or after a run too short for one.
  auto write_header = [&] {
    const unsigned count = player_state.header.channel_count;
    if (shown.empty())
      for (unsigned c = 0; c < count; ++c) shown.push_back(c);
    for (unsigned c : shown)
      if (c >= count) {
        channel_error = "has channels 0 to " + std::to_string(count - 1) + "; --channels " + std::to_string(c) +
                        " is not one of them";
        return false;
      }
    std::printf("time,order,row,tick,speed,timer_period,sync_value");
    for (unsigned c : shown)
      std::printf(",ch%u_tick_pitch,ch%u_tick_volume,ch%u_tick_panning,ch%u_gus_frequency,ch%u_gus_volume,"
                  "ch%u_gus_pan,ch%u_stop_request,ch%u_new_sample,ch%u_start_offset",
                  c, c, c, c, c, c, c, c, c);
    std::printf("\n");
    header_written = true;
    return true;
  };
  vrede::PlayerRun run;
  run.card = o.card;
  run.port_cost = o.port_cost;
  if (!o.seconds.empty()) run.length = tools::length_argument("--seconds", o.seconds);
  run.max_ticks = o.ticks;
  if (!run.length && !run.max_ticks) run.length = 10 * platform::kPitHz;
  std::string error = vrede::run_player(std::move(image), run, [&](platform::Counts time) {
    if (!header_written && !write_header()) return false;
    const auto& ps = player_state;
    std::printf("%llu,%u,%u,%u,%u,%u,%u", static_cast<unsigned long long>(time), ps.order, ps.row, ps.tick,
                ps.speed, ps.timer_period, ps.sync_value);
    for (unsigned c : shown) {
      const auto& ch = ps.channels[c];
      std::printf(",%d,%u,%u,%u,%u,%u,%u,%u,", ch.tick_pitch, ch.tick_volume, ch.tick_panning, ch.gus_frequency,
                  ch.gus_volume, ch.gus_pan, ch.stop_request, ch.new_sample);
      if (ch.start_offset != player::kNoStart) std::printf("%u", ch.start_offset);
    }
    std::printf("\n");
    // Output that cannot be written ends the run.
    return !std::ferror(stdout);
  });
  if (!error.empty()) throw std::runtime_error(o.file + ": " + error);
  if (channel_error.empty() && !header_written) write_header();
  if (!channel_error.empty()) throw std::runtime_error(o.file + ": " + channel_error);
  tools::finish_standard_output();
}

void syncs(const SyncOptions& o) {
  const platform::Counts length = tools::length_argument("--seconds", o.seconds);
  std::vector<std::uint8_t> image = read_module_or_song(o.file);
  // The header comes once the player has taken the module.
  bool header_written = false;
  auto write_header = [&] {
    std::printf("seconds,order,row,sync\n");
    header_written = true;
  };
  int last = 0;  // player_start sets the sync value to 0
  vrede::SongLoopWatch loop;
  vrede::PlayerRun run;
  run.length = length;
  std::string error = vrede::run_player(std::move(image), run, [&](platform::Counts time) {
    if (!header_written) write_header();
    const auto& ps = player_state;
    if (ps.sync_value != last) {
      last = ps.sync_value;
      std::printf("%.3f,%u,%u,%u\n", platform::counts_to_seconds(time), ps.order, ps.row, ps.sync_value);
    }
    // Stop when the song comes round to a row it has already played.
    return !vrede::watch_song_loop(loop, ps) && !std::ferror(stdout);
  });
  if (!error.empty()) throw std::runtime_error(o.file + ": " + error);
  if (!header_written) write_header();
  tools::finish_standard_output();
  if (loop.loops == 0)
    std::fprintf(stderr, "(stopped after %s of emulated time; the song had not come round)\n",
                 platform::clock_text(length, 1).c_str());
}

}  // namespace tools
