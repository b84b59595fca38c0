// `trace` and `syncs`: a module played on the emulated machine with the
// player's own timer, tick by tick.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "player/player.h"
#include "tools/lib/player_run.h"
#include "tools/lib/song_loop.h"
#include "tools/vrede-tool/command.h"

namespace {

using player::player_state;

std::vector<std::uint8_t> load_module(const std::string& path) {
  std::vector<std::uint8_t> image;
  std::string error;
  if (!tools::read_file(path, image, error)) throw std::runtime_error(error);
  return image;
}

platform::Counts seconds_option(double seconds) { return platform::seconds_to_counts(seconds); }

struct TraceOptions {
  std::string file;
  double seconds = 0;
  std::uint64_t ticks = 0;
  std::vector<unsigned> channels;
  bool card = false;
};

void trace(const TraceOptions& o) {
  std::vector<std::uint8_t> image = load_module(o.file);
  std::vector<unsigned> shown = o.channels;
  bool header_written = false;
  tools::PlayerRun run;
  run.card = o.card;
  run.length = seconds_option(o.seconds);
  run.max_ticks = o.ticks;
  if (!run.length && !run.max_ticks) run.length = seconds_option(10);
  std::string error = tools::run_player(std::move(image), run, [&](platform::Counts time) {
    if (!header_written) {
      unsigned count = player_state.header.channel_count;
      if (shown.empty())
        for (unsigned c = 0; c < count; ++c) shown.push_back(c);
      std::printf("time,order,row,tick,speed,timer_period,sync_value");
      for (unsigned c : shown)
        std::printf(",ch%u_tick_pitch,ch%u_tick_volume,ch%u_tick_panning,ch%u_gus_frequency,ch%u_gus_volume,"
                    "ch%u_gus_pan,ch%u_stop_request,ch%u_new_sample,ch%u_start_offset",
                    c, c, c, c, c, c, c, c, c);
      std::printf("\n");
      header_written = true;
    }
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
    return true;
  });
  if (!error.empty()) throw std::runtime_error(o.file + ": " + error);
}

struct SyncOptions {
  std::string file;
  double seconds = 600;
};

void syncs(const SyncOptions& o) {
  std::vector<std::uint8_t> image = load_module(o.file);
  std::printf("seconds,order,row,sync\n");
  int last = 0;  // player_start sets the sync value to 0
  tools::SongLoopWatch loop;
  tools::PlayerRun run;
  run.length = seconds_option(o.seconds);
  std::string error = tools::run_player(std::move(image), run, [&](platform::Counts time) {
    const auto& ps = player_state;
    if (ps.sync_value != last) {
      last = ps.sync_value;
      std::printf("%.3f,%u,%u,%u\n", platform::counts_to_seconds(time), ps.order, ps.row, ps.sync_value);
    }
    // Stop when the song comes round to a row it has already played.
    return !tools::watch_song_loop(loop, ps);
  });
  if (!error.empty()) throw std::runtime_error(o.file + ": " + error);
  if (loop.loops == 0) std::fprintf(stderr, "(stopped after %.0f emulated seconds)\n", o.seconds);
}

tools::ToolCommand trace_command("trace", "Play a module and print one CSV line per player tick", [](CLI::App& app) {
  auto o = std::make_shared<TraceOptions>();
  app.add_option("FILE.mxm", o->file, "The module to play")->required()->check(CLI::ExistingFile);
  app.add_option("-s,--seconds", o->seconds, "Emulated seconds to play (default 10 unless --ticks is given)");
  app.add_option("-t,--ticks", o->ticks, "Number of player ticks to print");
  app.add_option("-c,--channels", o->channels, "Channels to show (default: every channel in use)")
      ->check(CLI::Range(0, 31));
  app.add_flag("--card", o->card, "Play on an emulated UltraSound (default: without a card)");
  app.callback([o] { trace(*o); });
});

tools::ToolCommand syncs_command("syncs", "Print each change of the sync value with its time, order and row",
                                 [](CLI::App& app) {
                                   auto o = std::make_shared<SyncOptions>();
                                   app.add_option("FILE.mxm", o->file, "The module to play")
                                       ->required()
                                       ->check(CLI::ExistingFile);
                                   app.add_option("-s,--seconds", o->seconds,
                                                  "Longest emulated time to play (default 600; the song's loop "
                                                  "back to a row already played ends it sooner)");
                                   app.callback([o] { syncs(*o); });
                                 });

}  // namespace
