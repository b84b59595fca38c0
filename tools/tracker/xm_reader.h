#pragma once
// The XM reader: a file's bytes into an XmSong. A song file is outside
// input, so every count and size is checked against what is left of the
// file before anything is allocated for it; a damaged file gives one line
// saying what is wrong and where, never a crash, a hang or a huge allocation.
// A file cut short is read as far as it goes, as players read it, with
// notes saying what is missing. Samples stored ADPCM-packed (a table of 16
// steps and a 4-bit index a point) are unpacked. Versions 1.02 and 1.03,
// laid out otherwise, are read as well as 1.04; later versions are read as
// 1.04, as players read them.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tools/tracker/xm_song.h"

namespace tracker {

struct XmReadResult {
  std::optional<XmSong> song;
  std::string error;  // when there is no song: what is wrong, e.g. "pattern 3 has 300 rows (1 to 256)"
  // What a file cut short lacks, one line per part: "instrument 5 sample 0
  // has 1000 of its 4000 bytes of data before the file ends; the rest plays
  // as silence". What is there is read, the rest is silent.
  std::vector<std::string> notes;
};

XmReadResult parse_xm(std::span<const std::uint8_t> file);

// An XM version as it is written: 0x0104 is "1.04".
std::string xm_version_text(std::uint16_t version);

// The 17 bytes an XM file begins with.
inline constexpr char kXmMagic[] = "Extended Module: ";
// The tag of the block of MXM settings after the sample data.
inline constexpr char kXmExtrasTag[] = "VREDEMXM";

}  // namespace tracker
