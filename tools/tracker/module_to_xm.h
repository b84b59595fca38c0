#pragma once
// A module description as an XM song that trackers and players load and
// that plays like the module: the same order list, patterns, instruments,
// envelopes, samples, loops, speed and tempo.
//
// What an XM has no field for (the channels' initial panning, the pitch
// limits, the flag that keeps the channel panning on instrument notes, the
// odd 1/256-semitone steps of a transpose) goes into the block after the
// sample data that only import reads; a tracker that saves the song again
// drops it. Cells that do nothing in the module and would do something in an
// XM (the letters without an MXM meaning, E0, E3, E5 and effects 52 and up)
// are left out. What the XM cannot hold at all is recorded in `losses`.
#include <span>

#include "tools/writers/mxm_builder.h"
#include "tools/tracker/losses.h"
#include "tools/tracker/xm_song.h"

namespace tracker {

// `file_rows`, when given, is each pattern's row count in the file the
// module was read from, where that holds more rows than the module.
XmSong module_to_xm(const tools::Module& m, const std::string& name, Losses& losses,
                    std::span<const std::uint32_t> file_rows = {});

}  // namespace tracker
