#pragma once
// The XM writer: an XmSong as the bytes of a version 1.04 XM file, the form
// trackers and players load (patterns packed, sample data delta-coded).
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "tools/tracker/xm_song.h"

namespace tracker {

// A song the XM layout cannot hold (a pattern whose packed data pass 64 KiB,
// a song length outside 1..256). Counts are written as the song gives them.
struct XmWriteError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::vector<std::uint8_t> write_xm(const XmSong& song);

}  // namespace tracker
