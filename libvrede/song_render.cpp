#include "libvrede/song_render.h"

#include <algorithm>
#include <cstring>

#include "player/player.h"
#include "player/player_state.h"

namespace vrede {

namespace {
// Emulated time played past the end, so that the resampler has the audio
// that follows the last frame kept; it is cut off again.
constexpr platform::Counts kTail = platform::kPitHz / 20;
}  // namespace

SongRender::SongRender(const SongOptions& options) : options_(options) {}

// The player stops before the resampler its sink feeds goes.
SongRender::~SongRender() { runner_.reset(); }

// The output frame at emulated time `t` (counts since power on), rounded to
// the nearest frame.
std::uint64_t SongRender::frame_at(platform::Counts t) const {
  return static_cast<std::uint64_t>(
      (static_cast<unsigned __int128>(t) * static_cast<unsigned>(options_.rate) + platform::kPitHz / 2) /
      platform::kPitHz);
}

platform::Counts SongRender::time_rendered() const {
  return static_cast<platform::Counts>(static_cast<unsigned __int128>(delivered_) * platform::kPitHz /
                                       static_cast<unsigned>(options_.rate));
}

std::string SongRender::open(std::vector<std::uint8_t> image) {
  if (runner_ || resampler_) return "the song is already open";
  if (options_.rate < kLowestRate || options_.rate > kHighestRate)
    return "the rate " + std::to_string(options_.rate) + " Hz is outside " + std::to_string(kLowestRate) +
           " to " + std::to_string(kHighestRate) + " Hz";
  resampler_ = std::make_unique<AudioResampler>(options_.rate, 100);

  PlayerRun run;
  run.card = true;
  // The machine runs a tail past a length, and always up to the first tick,
  // which comes one longest slice after the start.
  if (options_.length) run.length = std::max<platform::Counts>(*options_.length, player::kLongestSlice) + kTail;
  run.audio = [this](const std::int16_t* interleaved, std::size_t frames, unsigned voices) {
    resampler_->feed(interleaved, frames, voices, buffer_);
  };
  runner_ = std::make_unique<PlayerRunner>(run);
  std::string error = runner_->start(std::move(image));
  if (!error.empty()) {
    runner_.reset();
    resampler_.reset();
    return error;
  }
  first_ = frame_at(runner_->started());
  safe_ = first_;
  if (options_.length) end_ = frame_at(runner_->started() + *options_.length);
  return {};
}

void SongRender::run_tick() {
  if (!runner_->next_tick()) {
    finish_input();
    return;
  }
  const platform::Counts t = runner_->tick_time();
  const platform::Counts at = runner_->started() + t;
  const auto& ps = player::player_state;
  const bool looped_now = watch_song_loop(loop_, ps);
  marks_.push_back({frame_at(at), {ps.order, ps.row, ps.sync_value, loop_.loops}});
  if (options_.loops) {
    if (song_end_) {
      if (t >= *song_end_ + kTail) {
        finish_input();
        return;
      }
    } else if (looped_) {
      // What the sequencer read at the loop's tick is heard from this tick
      // on: the song ends here.
      song_end_ = t;
      end_ = std::min(end_.value_or(frame_at(at)), frame_at(at));
    } else if (looped_now && loop_.loops >= options_.loops) {
      looped_ = true;
    }
  }
  // Frames before this tick lie before the end, which is this tick or later.
  safe_ = frame_at(at);
}

// The end of the input: the player stops, the resampler gives what it still
// holds, and silence makes up for a frame or two that it may still owe.
void SongRender::finish_input() {
  input_done_ = true;
  ticks_run_ = runner_->ticks();
  runner_.reset();
  resampler_->flush(buffer_);
  const std::uint64_t made = buffered_from_ + (buffer_.size() - buffer_start_) / 2;
  if (!end_) end_ = made;
  if (made < *end_) buffer_.resize(buffer_.size() + 2 * (*end_ - made), 0);
}

std::uint64_t SongRender::deliverable_end() const {
  const std::uint64_t made = buffered_from_ + (buffer_.size() - buffer_start_) / 2;
  if (input_done_) return *end_;
  return std::min({made, safe_, end_.value_or(made)});
}

std::size_t SongRender::render(std::int16_t* out, std::size_t frames) {
  const std::int16_t* frames_in_place = nullptr;
  const std::size_t written = render_in_place(frames_in_place, frames);
  if (written) std::memcpy(out, frames_in_place, 2 * written * sizeof(std::int16_t));
  return written;
}

std::size_t SongRender::render_in_place(const std::int16_t*& frames_out, std::size_t frames) {
  // Frames handed out at the last call go; the buffer moves down once they
  // are half of it.
  if (buffer_start_ > buffer_.size() / 2) {
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(buffer_start_));
    buffer_start_ = 0;
  }
  // The machine runs until the frames asked for can all be handed out, or
  // the song has ended.
  const std::uint64_t next = first_ + delivered_;
  std::uint64_t limit = deliverable_end();
  while (!ended_ && limit - std::min(limit, next) < frames) {
    if (input_done_) {
      ended_ = true;
      break;
    }
    run_tick();
    limit = deliverable_end();
  }
  const std::uint64_t take = std::min<std::uint64_t>(frames, limit - std::min(limit, next));
  frames_out = buffer_.data() + buffer_start_;
  if (take) {
    const std::size_t from = buffer_start_ + 2 * static_cast<std::size_t>(next - buffered_from_);
    frames_out = buffer_.data() + from;
    delivered_ += take;
    buffer_start_ = from + 2 * take;
    buffered_from_ = next + take;
  }
  // The position is the last tick that has started by the last frame handed out.
  while (!marks_.empty() && marks_.front().frame < first_ + delivered_) {
    heard_ = marks_.front().position;
    marks_.pop_front();
  }
  return static_cast<std::size_t>(take);
}

}  // namespace vrede
