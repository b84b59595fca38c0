// `trace` and `syncs`: a module played on the emulated machine with the
// player's own timer, tick by tick.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/data_folder.h"
#include "host/progress.h"
#include "player/player.h"
#include "libvrede/player_run.h"
#include "tools/analysis/file_bytes.h"
#include "libvrede/song_loop.h"
#include "tools/vrede-tool/command.h"

namespace {

using player::player_state;

std::vector<std::uint8_t> load_module(const std::string& path) {
  std::vector<std::uint8_t> image;
  std::string error;
  if (!tools::read_file(path, image, error)) throw std::runtime_error(error);
  return image;
}

struct TraceOptions {
  std::string file;
  std::string seconds;  // a time argument; empty: 10 seconds unless --ticks is given
  std::uint64_t ticks = 0;
  std::vector<unsigned> channels;
  bool card = false;
  std::uint32_t port_cost = 0;
};

void trace(const TraceOptions& o) {
  std::vector<std::uint8_t> image = load_module(o.file);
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

struct SyncOptions {
  std::string file;
  std::string seconds = "600";
};

void syncs(const SyncOptions& o) {
  const platform::Counts length = tools::length_argument("--seconds", o.seconds);
  std::vector<std::uint8_t> image = load_module(o.file);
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
                 host::format_emulated_time(length).c_str());
}

tools::ToolCommand trace_command("trace", "Play a module and print one CSV line per player tick", [](CLI::App& app) {
  auto o = std::make_shared<TraceOptions>();
  app.add_option("FILE.mxm", o->file, "The module to play")->required()->check(CLI::ExistingFile);
  app.add_option("-s,--seconds", o->seconds,
                 "Emulated time to play: seconds (\"12.5\") or minutes and seconds (\"1:30\"); default 10 "
                 "seconds unless --ticks is given")
      ->type_name("TIME");
  app.add_option("-t,--ticks", o->ticks, "Number of player ticks to print (with --seconds: whichever ends first)")
      ->type_name("N")
      ->check(tools::count_of_one_or_more());
  app.add_option("-c,--channels", o->channels, "Channels to show (default: every channel in use)")
      ->check(CLI::Range(0, 31));
  app.add_flag("--card", o->card, "Play on an emulated UltraSound (default: without a card)");
  app.add_option("--port-cost", o->port_cost,
                 "An experiment: every port access takes COUNTS periods of the PIT clock (1 is about "
                 "0.84 us, an ISA bus's pace; default 0, as the show runs). The tick work then takes time, "
                 "ticks stretch, and with enough of it ticks are dropped")
      ->type_name("COUNTS")
      ->check(CLI::Range(0u, 1000u));
  app.footer(
      "The module plays from order 0 on an emulated PC with the player's own timer, as in the show. Each line "
      "is one player tick as it stands at the end of the tick's work. time: the tick's start in PIT counts "
      "(1193182 a second) since the player started; order, row and tick (within the row); speed (ticks per "
      "row); timer_period (PIT counts per tick); sync_value (the value effect S set last). For each channel "
      "shown (numbered from 0): the working pitch, volume and panning of the tick, the frequency, volume and "
      "pan it gives the card, and the voice requests: stop_request, new_sample and start_offset (empty when "
      "the voice is not started).\n\n"
      "Example: vrede-tool trace " + host::example_data_dir() + "/vrede.mxm --seconds 2 --channels 0 3 > trace.csv");
  app.callback([o] { trace(*o); });
});

tools::ToolCommand syncs_command("syncs", "Print each change of the sync value with its time, order and row",
                                 [](CLI::App& app) {
                                   auto o = std::make_shared<SyncOptions>();
                                   app.add_option("FILE.mxm", o->file, "The module to play")
                                       ->required()
                                       ->check(CLI::ExistingFile);
                                   app.add_option("-s,--seconds", o->seconds,
                                                  "Longest emulated time to play: seconds or minutes and seconds "
                                                  "(\"1:30\"); default 600; the song's loop back to a row "
                                                  "already played ends it sooner")
                                       ->type_name("TIME");
                                   app.footer(
                                       "The module plays from order 0 on an emulated PC with the player's own "
                                       "timer, as in the show. One CSV line per change of the sync value "
                                       "(effect S): the emulated seconds since the player started, the order "
                                       "and row that set it, and the new value. The show's scene script waits "
                                       "for these values, so this is the timeline its scenes follow.\n\n"
                                       "Example: vrede-tool syncs " + host::example_data_dir() + "/vrede.mxm");
                                   app.callback([o] { syncs(*o); });
                                 });

}  // namespace
