#include "tools/analysis/show_recording.h"

#include "platform/dos_services.h"
#include "platform/machine.h"
#include "player/player.h"
#include "libvrede/player_run.h"
#include "libvrede/song_loop.h"
#include "tools/analysis/file_bytes.h"
#include "tools/analysis/show_verdicts.h"

namespace tools {

// Plays until the timeline is decided: until the script has ended, or until
// a wait has outlasted a whole period of the song's repetition. The marks
// are the moments the song's sequencing state comes back, one period of the
// repetition apart, so that a value not set between two of them is never
// set. The timeline is worked out again at each mark, from what was
// recorded so far; the longest recording bounds the work for modules made
// to repeat only after days.
std::string record_show(const std::vector<std::uint8_t>& image, tools::ShowTimeline& timeline,
                        tools::SyncRecording& recording) {
  recording = {};
  timeline = {};
  std::uint8_t current = 0;
  vrede::SongCycleWatch watch;
  vrede::PlayerRun run;
  run.length = kLongestRecording;
  return vrede::run_player(image, run, [&](platform::Counts t) {
    recording.recorded = t;
    const std::uint8_t sync = player::player_state.sync_value;
    if (sync != current) recording.changes.push_back({sync, t});
    current = sync;
    if (!vrede::watch_song_cycle(watch, player::player_state)) return true;
    recording.loops.push_back(t);
    timeline = tools::show_timeline(recording);
    return timeline.undecided();
  });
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
  // The verdict depends on the module's bytes and the program alone (the
  // script runs on stand-ins of its pictures): one kept from an earlier run
  // is taken as it is.
  const ShowVerdicts verdicts = show_verdicts();
  if (std::optional<std::optional<host::EndlessShow>> kept = find_verdict(verdicts, image)) return *kept;
  ShowTimeline timeline;
  SyncRecording recording;
  std::optional<host::EndlessShow> verdict;
  if (record_show(image, timeline, recording).empty() && timeline.stall)
    verdict = host::EndlessShow{timeline.stall->give_up, "the show " + stall_message(*timeline.stall)};
  keep_verdict(verdicts, image, verdict);
  return verdict;
}

}  // namespace tools
