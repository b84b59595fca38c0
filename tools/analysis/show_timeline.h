#pragma once
// When the show's scenes come, worked out from the music alone: the scene
// script waits for sync values and redraws once per retrace, and fades take
// 64 retraces, so the music's sync timeline and the retrace clock tell when
// each scene begins, when the show ends, or at which wait it would stay for
// ever. Used before a run (a show that cannot end is stopped instead of
// running without end) and by the tools that build and check shows.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "tools/analysis/compose_sync_timeline.h"

namespace tools {

// What the music does, played for a while from player_start.
struct SyncRecording {
  std::vector<SyncChange> changes;       // every change of the sync value, in time order
  // The moments the song's sequencing state came back to one it had before
  // (libvrede's SongCycleWatch): from the first on, the song repeats, one
  // period from each to the next.
  std::vector<platform::Counts> loops;
  platform::Counts recorded = 0;         // how long was played
};

struct SceneStart {
  platform::Counts time;  // PIT counts after player_start
  std::uint8_t sync;      // the sync value at that moment
  std::string what;       // "dance1.pcx", "the red flash", "spring.pcx in the colours of ojoj.pcx"
};

struct ShowTimeline {
  std::vector<SceneStart> scenes;
  // The show ends: its last fade-out is done and the player stopped.
  std::optional<platform::Counts> end;
  // Otherwise, the wait that never ends.
  struct Stall {
    std::uint8_t value = 0;      // the value waited for (the lowest one for "or more")
    bool or_more = false;        // a loop waiting for this value or more
    platform::Counts since = 0;  // when the wait began
    // When the music sets that value where the show misses it: the first
    // time after the wait began (held less than a frame, between two looks
    // of a loop), else the first time before it (during a fade, say).
    std::optional<platform::Counts> set_at;
    // The end of a whole period of the song's repetition played with the
    // script still waiting: the moment a run gives up on the show.
    platform::Counts give_up = 0;
  };
  std::optional<Stall> stall;
  // Neither: the recording was too short to tell.
  bool undecided() const { return !end && !stall; }
};

// Plays the scene script's waits against the recording. Without key presses.
ShowTimeline show_timeline(const SyncRecording& recording);

// "waits for sync 13 after 0:41.2; the music never sets it, so the show
// would wait for ever".
std::string stall_message(const ShowTimeline::Stall& stall);

}  // namespace tools
