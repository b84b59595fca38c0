#pragma once
// The peer player for the tracker tests: an XM played frame by frame by
// libxmp, with the channels' volumes of every frame and the song's length
// and order list as libxmp sees them. Used only to compare against.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace xmp_peer {

struct Frame {
  int order = 0, row = 0, frame = 0;  // frame counts on through a pattern delay's repeats
  int speed = 0;
  double start_ms = 0;  // the frame's start: the frames before it added up
  std::array<int, 32> volume{};  // the channel's volume as heard, 0..64
  std::array<int, 32> panning{};  // 0 left .. 255 right
  // The channel's pitch in semitones above the note the tests' samples play
  // at their own rate (note 49, C-4), from libxmp's period; NaN without one.
  std::array<double, 32> semitones{};
  // The channel has played no sample yet, or its sample (without a loop)
  // has played to its end.
  std::array<bool, 32> ended{};
};

struct Song {
  std::string error;  // libxmp refused the file
  int channels = 0;
  int restart = 0;
  std::vector<std::uint8_t> orders;
  double seconds = 0;  // the song's length up to its loop
  std::vector<Frame> frames;
};

// Loads `xm` (or a song of any format libxmp reads) and plays its first
// `frames` frames; with `first_play`, no frame past the song's first play
// (libxmp then starts it over with its first speed and volumes).
Song play(const std::vector<std::uint8_t>& xm, unsigned frames, bool first_play = false);

}  // namespace xmp_peer
