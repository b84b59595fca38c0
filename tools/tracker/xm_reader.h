#pragma once
// The XM reader: a file's bytes into an XmSong. A song file is outside
// input, so every count and size is checked against what is left of the
// file before anything is allocated for it; a damaged file gives one line
// saying what is wrong and where, never a crash, a hang or a huge allocation.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "tools/tracker/xm_song.h"

namespace tracker {

struct XmReadResult {
  std::optional<XmSong> song;
  std::string error;  // when there is no song: what is wrong, e.g. "pattern 3 ends in row 12"
};

XmReadResult parse_xm(std::span<const std::uint8_t> file);

// The 17 bytes an XM file begins with.
inline constexpr char kXmMagic[] = "Extended Module: ";
// The tag of the block of MXM settings after the sample data.
inline constexpr char kXmExtrasTag[] = "VREDEMXM";

}  // namespace tracker
