#include "tools/analysis/show_recording.h"

#include "platform/dos_services.h"
#include "platform/machine.h"
#include "player/player.h"
#include "libvrede/player_run.h"
#include "libvrede/song_loop.h"
#include "tools/analysis/file_bytes.h"

namespace tools {

namespace {

// Plays until the song has come round `loops` times (or the longest time).
std::string record(const std::vector<std::uint8_t>& image, std::size_t loops, tools::SyncRecording& out) {
  out = {};
  std::uint8_t current = 0;
  vrede::SongLoopWatch watch;
  vrede::PlayerRun run;
  run.length = kLongestRecording;
  return vrede::run_player(image, run, [&](platform::Counts t) {
    out.recorded = t;
    const std::uint8_t sync = player::player_state.sync_value;
    if (sync != current) out.changes.push_back({sync, t});
    current = sync;
    if (vrede::watch_song_loop(watch, player::player_state)) out.loops.push_back(t);
    return out.loops.size() < loops;
  });
}

}  // namespace

std::string record_show(const std::vector<std::uint8_t>& image, tools::ShowTimeline& timeline,
                        tools::SyncRecording& recording) {
  // A show usually ends within the song's first play, so the first
  // recording stops where the song comes round; one that needs the song
  // several times round (or stalls, which takes two come-rounds to tell)
  // gets a longer recording. What a recording decides, a longer one decides
  // alike: the walk through the script only looks at what was recorded.
  for (std::size_t loops = 1;; loops *= 2) {
    if (std::string error = record(image, loops, recording); !error.empty()) return error;
    timeline = tools::show_timeline(recording);
    if (!timeline.undecided() || recording.loops.size() < loops) return {};
  }
}

std::optional<host::EndlessShow> endless_show(const std::filesystem::path& data_dir) {
  platform::MachineConfig config;
  config.card = false;
  config.echo_console = false;
  config.data_dir = data_dir;
  std::filesystem::path module_path;
  {
    platform::Machine names{config};
    module_path = names.dos().host_path("data\\vrede.mxm");
  }
  std::vector<std::uint8_t> image;
  std::string error;
  if (!read_file(module_path.string(), image, error)) return std::nullopt;
  ShowTimeline timeline;
  SyncRecording recording;
  if (!record_show(image, timeline, recording).empty() || !timeline.stall) return std::nullopt;
  return host::EndlessShow{timeline.stall->give_up, "the show " + stall_message(*timeline.stall)};
}

}  // namespace tools
