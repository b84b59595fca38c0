#pragma once
// Where the sound device is in the stream it plays, as a smooth clock. The
// device takes sound in blocks (about 21 ms at 48 kHz); counting only what it
// has taken would move the clock in steps longer than a display refresh, and
// the pictures picked by it would repeat and skip unevenly. Between takes
// the clock runs on with real time, at most one block, so that it never
// passes the sound actually given to the device.
#include <chrono>
#include <cstdint>

namespace host {

class PlaybackClock {
 public:
  using Instant = std::chrono::steady_clock::time_point;

  // `rate`: frames per second; `block`: the frames the device takes at once.
  PlaybackClock(int rate, int block) : rate_(rate), block_(block) {}

  // The device took more of the stream at `when`; `taken` counts every frame
  // of the stream it has taken so far (silence it plays in a gap not included).
  void took(std::uint64_t taken, Instant when);
  // The frames of the stream heard by `now`: the device plays the block
  // before the one it last took while it holds that one.
  std::uint64_t heard(Instant now) const;
  // The device stops at `now` (the clock stands still) and goes on at a later
  // `now` from where it stopped.
  void pause(Instant now);
  void resume(Instant now);
  // The stream starts again after `taken` frames: what the device holds of
  // the old one is not counted, and the clock stands there until the next take.
  void restart(std::uint64_t taken);

 private:
  int rate_, block_;
  std::uint64_t taken_ = 0;
  std::uint64_t start_ = 0;  // heard at the last take
  Instant taken_at_{};
  bool paused_ = false;
};

}  // namespace host
