#pragma once
// A module played on the emulated machine with its UltraSound, the card's
// output resampled to a chosen rate: interleaved 16-bit stereo frames on
// demand, with the position, the sync value and the song's loops as heard at
// the last frame handed out. vrede-tool render and the C interface use it.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "libvrede/audio_resampler.h"
#include "libvrede/player_run.h"
#include "libvrede/song_loop.h"
#include "platform/clock.h"

namespace vrede {

struct SongOptions {
  int rate = 44100;  // output frames per second
  // The song ends once it has come back, for the loops-th time, to a row it
  // has already played (see song_loop.h); 0: it never ends that way.
  std::uint64_t loops = 0;
  // The song ends this much emulated time after the player started, or at
  // its loops, whichever comes first. Unset: no end by time.
  std::optional<platform::Counts> length;
};

// Where the song stands: the values of the last player tick that is heard.
struct SongPosition {
  std::uint32_t order = 0;
  std::uint32_t row = 0;
  std::uint8_t sync_value = 0;
  std::uint64_t loops = 0;  // times the song has come round so far
};

class SongRender {
 public:
  static constexpr int kLowestRate = 8000;
  static constexpr int kHighestRate = 192000;

  explicit SongRender(const SongOptions& options);
  ~SongRender();
  SongRender(const SongRender&) = delete;
  SongRender& operator=(const SongRender&) = delete;

  // Starts the song. An empty string, or what is wrong (a rate out of range,
  // a module the player refuses).
  std::string open(std::vector<std::uint8_t> image);

  // Writes up to `frames` interleaved stereo frames; fewer only when the
  // song has ended (and 0 from then on). Throws std::runtime_error when the
  // resampler fails.
  std::size_t render(std::int16_t* out, std::size_t frames);
  // The same frames without a copy: points `frames_out` at up to `frames`
  // interleaved stereo frames held inside the render, valid until the next
  // call of either form, and returns how many there are (fewer only when the
  // song has ended).
  std::size_t render_in_place(const std::int16_t*& frames_out, std::size_t frames);

  bool ended() const { return ended_; }
  SongPosition position() const { return heard_; }
  std::uint64_t frames_rendered() const { return delivered_; }
  // Emulated time since the player started that the frames handed out cover.
  platform::Counts time_rendered() const;
  // Player ticks run so far (the machine runs a little ahead of the frames).
  std::uint64_t ticks() const { return runner_ ? runner_->ticks() : ticks_run_; }

 private:
  struct TickMark {
    std::uint64_t frame;  // the tick's start, as a frame of the stream since power on
    SongPosition position;
  };

  std::uint64_t frame_at(platform::Counts t) const;
  std::uint64_t deliverable_end() const;
  void run_tick();
  void finish_input();

  SongOptions options_;
  std::unique_ptr<AudioResampler> resampler_;
  std::unique_ptr<PlayerRunner> runner_;
  std::vector<std::int16_t> buffer_;  // interleaved frames of the stream from buffered_from_ on
  std::size_t buffer_start_ = 0;      // samples at the front of buffer_ already handed out
  std::uint64_t buffered_from_ = 0;
  std::uint64_t first_ = 0;  // the stream's frame at player_start: the song's first frame
  std::uint64_t delivered_ = 0;
  std::optional<std::uint64_t> end_;  // the song's end, as a frame of the stream
  std::uint64_t safe_ = 0;            // frames below this lie before the end, wherever that falls
  SongLoopWatch loop_;
  bool looped_ = false;                       // the last loop asked for was seen at the latest tick
  std::optional<platform::Counts> song_end_;  // since player_start: the tick after the last loop
  bool input_done_ = false;
  std::uint64_t ticks_run_ = 0;
  bool ended_ = false;
  std::deque<TickMark> marks_;  // ticks not yet heard, in order
  SongPosition heard_;
};

}  // namespace vrede
