#pragma once
// The second peer player of the tracker tests: an XM played by libopenmpt,
// tick by tick, with the position of every tick and the song's length up
// to where libopenmpt finds that it comes round. Used only to compare
// against, where libxmp plays a song otherwise than the trackers do.
#include <cstdint>
#include <string>
#include <vector>

namespace openmpt_peer {

struct Tick {
  int order = 0, row = 0;
  // The number of times the output crossed zero during the tick with every
  // channel but `solo` muted: with the tests' square waves, a measure of
  // the channel's pitch (twice the periods played).
  int crossings = 0;
};

struct Song {
  std::string error;  // libopenmpt refused the file
  double seconds = 0;
  std::vector<Tick> ticks;
};

// Loads `xm` and plays its first `ticks` ticks of 2.5 / BPM seconds each
// (the BPM of each tick as libopenmpt has it), channel `solo` alone.
Song play(const std::vector<std::uint8_t>& xm, unsigned ticks, int solo = 0);

}  // namespace openmpt_peer
