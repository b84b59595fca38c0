#pragma once
// The window's playback, without the window: the program on a machine thread
// of its own paced by the sound being heard, the frames kept for that sound,
// pause, the volume, the seeks, the screen saved and the one-time messages.
// The window (host/live.cpp) is SDL glue around it: it opens the display and
// the sound device, hands over the keys, shows picture() under title().
// Tests drive it directly with a sound of their own (PlaybackSound).
//
// A seek replays the run: the emulated PC is deterministic, so running it
// again from power on with the same key presses at the same emulated times,
// as fast as the host allows and without sound, reaches exactly the state the
// show had at the target; a seek forward runs the current machine on the same
// way. The show goes on from there as if played through.
//
// The machine's side is a state machine, moved on at every call of the
// machine's pacer (whenever emulated time is about to move):
//
//   playing  --seek ahead-->   landing  (unpaced, unheard, to the target)
//   playing  --seek back-->    replay   (the machine stops; a new session
//                                        from power on, landing at the target)
//   landing  --target reached-->  playing  (the sound starts again there)
//   any      --program's end, --until, a stop-->  ended  (the last screen
//                                        stays; a seek back plays it again)
//
// A request of the window (ask_seek) is taken at the machine's next pacer
// call. To add a way of seeking, add a Seek::Kind with its target worked
// out in ask_seek and its landing test in landed_by_scene (or a time landing,
// which the machine's scheduler makes exact); to add a control that needs no
// seek, handle it in press() on the window's side. Anything the machine's
// side reads of the window's goes through mutex_ or an atomic.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/console_font.h"
#include "host/frame_copy.h"
#include "host/frame_queue.h"
#include "host/files/png_file.h"
#include "host/player_key.h"
#include "platform/keyboard.h"
#include "platform/machine.h"

namespace vrede {
class AudioResampler;
}

namespace host {

class Session;
class CueEditor;

struct LiveOptions {
  int scale = 3;                 // the window's first size: scale x 320 x 240 (at most the screen)
  bool fullscreen = false;
  int volume_percent = 100;
  std::vector<platform::Counts> key_times;  // scripted space bar presses
  std::optional<platform::Counts> until;
  std::filesystem::path screenshot_folder = ".";  // where F12 saves the screen
  // A show that can never end: at this time the message goes to standard
  // error, once, and the show runs on.
  std::optional<platform::Counts> endless_at;
  std::string endless_message;
  // The cue editor (vrede --edit-cues): its keys and its line in the title.
  CueEditor* cue_editor = nullptr;
};

struct LiveResult {
  enum class End { program_ended, closed, interrupted, until_reached, unavailable, failed } end = End::failed;
  int status = 0;                // the program's exit status when it ended
  platform::Counts length = 0;
  std::string error;             // unavailable or failed: what is missing or went wrong
  std::uint64_t clipped_samples = 0;  // made too loud for 16 bits by the volume
  std::vector<std::filesystem::path> screenshots;  // saved with F12
};

// The sound output the playback is paced by: the host's sound device, or a
// test's stand-in. Every call but set_paused may come from the machine's
// thread while the window's thread calls the others.
class PlaybackSound {
 public:
  virtual ~PlaybackSound() = default;
  virtual int rate() const = 0;
  // Samples made when emulated time reached `time`.
  virtual void queue(const std::int16_t* interleaved, std::size_t frames, platform::Counts time) = 0;
  // Seconds of sound queued and not yet played.
  virtual double queued_seconds() const = 0;
  // The emulated time of the sound being heard now.
  virtual platform::Counts playing_time() const = 0;
  virtual void set_paused(bool paused) = 0;
  // Drops what is queued; the stream goes on from emulated time `time`.
  virtual void restart(platform::Counts time) = 0;
};

class Playback {
 public:
  Playback(const platform::MachineConfig& config, const LiveOptions& options, const ConsoleFont& font,
           PlaybackSound& sound);
  ~Playback();
  Playback(const Playback&) = delete;
  Playback& operator=(const Playback&) = delete;

  // Where the program's text and the one-time messages go: by default its
  // text to standard output (when the configuration echoes it) and each
  // message as a line "vrede: MESSAGE" on standard error.
  void set_text_sink(std::function<void(const std::string&)> sink) { print_ = std::move(sink); }
  void set_message_sink(std::function<void(const std::string&)> sink) { say_ = std::move(sink); }

  // Starts `main_routine` on the machine's thread, from power on.
  void start(void (*main_routine)());
  // Ends the run: the machine stops, its thread is joined. The result is
  // then complete; `interrupted` (Ctrl+C, a stop signal) counts unless the
  // run had ended by itself.
  LiveResult finish(bool interrupted);

  // --- The window's side (one thread) --------------------------------------
  void press(PlayerKey key);
  // A key for the program, pressed at the machine's next movement of time.
  void press_for_program(const platform::Key& key);
  // Picks the picture that goes with the sound heard now; true when it changed.
  bool pick_picture();
  const RgbImage& picture() const { return shown_; }
  platform::Counts picture_time() const { return shown_time_; }
  // "VREDE  1:05  scene 12", with "paused", and for a moment a new volume and
  // what became of a screen saved by F12.
  std::string title();
  bool help_shown() const { return help_; }
  bool paused() const { return paused_; }
  // The program's run is over (its end, --until, a failure): the last screen
  // is shown. A seek back starts it again.
  bool finished() const { return finished_; }
  // The window closes by itself: the run failed, or --until is reached and
  // its sound heard.
  bool should_close() const;
  // The scene starts of the run so far (where the sync value changed).
  struct SceneStart {
    platform::Counts time;
    std::uint8_t sync;
  };
  std::vector<SceneStart> scenes() const;
  // Where the song's first row began in this run, once the player has
  // started: the emulated time and the song position (order and row).
  struct SongStart {
    platform::Counts time;
    std::uint32_t order, row;
  };
  std::optional<SongStart> song_start() const;
  // A seek to exactly `target`, replaying the run from power on when it
  // lies behind the machine (as the seek keys do): after the show's files
  // changed, the show goes on from there with them.
  void seek_to(platform::Counts target);

 private:
  // A seek asked for by the window, carried out on the machine's flow.
  struct Seek {
    enum class Kind {
      time,        // exactly at `target`, as a headless snapshot at that time sees it
      scene,       // at the scene that starts at `target` (where the sync value changed)
      next_scene,  // at the first scene that starts after `target`, not seen yet
    } kind = Kind::time;
    platform::Counts target = 0;
  };
  // A key the user pressed for the program, with the emulated time it came
  // at, so that a replay presses it at the same moment.
  struct LoggedKey {
    platform::Counts time;
    platform::Key key;
  };
  enum class Outcome { replay, ended, stopped, failed };

  // The window's side.
  void ask_seek(PlayerKey key);
  std::optional<Seek> seek_for(PlayerKey key, platform::Counts from) const;
  void save_screen();

  // The machine's side.
  void worker(void (*main_routine)());
  bool wait_for_seek_back(std::optional<Seek>& start);
  Outcome run_machine(void (*main_routine)(), const std::optional<Seek>& start);
  Outcome classify(bool program_ended, int status);
  void connect(Session& session);
  void pace(platform::Machine& machine, platform::Counts t);
  bool landed_by_scene(const platform::Machine& machine);
  void press_waiting_keys(platform::Machine& machine, platform::Counts t);
  void wait_for_sound(platform::Machine& machine, platform::Counts t);
  void take_seek(platform::Machine& machine, platform::Counts t);
  void schedule_landing(platform::Machine& machine, platform::Counts t);
  void land(platform::Machine& machine);
  void record_scene(platform::Machine& machine);
  void record_song_start(platform::Machine& machine);
  void on_frame(const platform::Frame& frame);
  void on_audio(platform::Machine& machine, const std::int16_t* samples, std::size_t frames, unsigned voices);
  void echo_console(platform::Machine& machine);
  void keep_last_screen(platform::Machine& machine);

  const LiveOptions& options_;
  const ConsoleFont& font_;
  platform::MachineConfig config_;
  const bool echo_;  // the program's text goes to standard output
  PlaybackSound& sound_;
  std::atomic<int> volume_;
  std::function<void(const std::string&)> print_, say_;
  std::thread thread_;

  // The machine's side only.
  std::unique_ptr<vrede::AudioResampler> resampler_;
  std::uint64_t clipped_before_ = 0;  // by the resamplers of earlier landings
  std::vector<std::int16_t> audio_buffer_;
  std::vector<LoggedKey> key_log_;
  std::optional<Seek> landing_;       // while set, the machine runs on unpaced and unheard
  std::uint64_t landing_number_ = 0;  // tells a scheduled landing that is still wanted
  std::optional<Seek> replay_;        // the seek that stopped the machine to start again
  std::uint8_t last_sync_ = 0;
  bool song_seen_ = false;  // this run's song start is recorded
  std::size_t echoed_ = 0;
  std::size_t printed_ = 0;  // the furthest the program's text has been printed, in any run
  bool endless_said_ = false;  // the message of a show that cannot end is out

  mutable std::mutex mutex_;
  platform::Machine* machine_ = nullptr;  // the running machine, for a stop
  FrameQueue frames_;                     // recent frames, for the sound being heard
  std::optional<Seek> seek_;              // asked for, not yet taken
  std::uint64_t seeks_asked_ = 0, seeks_landed_ = 0;
  std::uint64_t landed_image_ = 0;        // the serial of the frame a seek last landed on
  std::vector<platform::Key> keys_in_;    // for the program, not yet pressed
  std::vector<SceneStart> scenes_;        // the scene starts of this run so far
  std::optional<SongStart> song_start_;   // where this run's song began
  // The last screen, kept as the VGA holds it, so that its cursor goes on blinking.
  struct LastScreen {
    FrameCopy frame;
    std::chrono::steady_clock::time_point shown_since;
    std::uint64_t drawn_number = ~0ull;
  } last_;
  platform::Counts end_time_ = 0;
  LiveResult result_;                     // written by the machine's side before finished_ is set
  std::atomic<bool> seek_waiting_{false};
  std::atomic<bool> finished_{false};
  std::atomic<bool> stopping_{false};

  // The window's side only.
  RgbImage shown_;
  std::optional<FrameCopy> shown_frame_;  // the frame shown_ was drawn from, when it is a mode 13h one
  std::uint64_t shown_number_ = 0;
  platform::Counts shown_time_ = 0;
  bool paused_ = false, help_ = false;
  platform::Counts seek_base_ = 0;  // the target of the last seek, while it is under way
  std::chrono::steady_clock::time_point volume_changed_{};
  std::string screen_note_;  // "saved NAME", or why the screen could not be saved
  std::chrono::steady_clock::time_point screen_noted_{};
  std::vector<std::filesystem::path> screenshots_;
};

// The name F12 gives a screen shown at emulated time `t`: vrede-1m05.300s.png.
std::string screenshot_name(platform::Counts t);

}  // namespace host
