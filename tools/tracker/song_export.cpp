#include "tools/tracker/song_export.h"

#include "tools/tracker/compensations.h"
#include "tools/tracker/module_to_xm.h"
#include "tools/tracker/mxm_to_module.h"
#include "tools/tracker/sync_cues.h"
#include "tools/tracker/xm_writer.h"

namespace tracker {

ExportResult export_mxm(std::span<const std::uint8_t> mxm, const std::string& song_name,
                        const ExportSettings& settings) {
  ExportResult r;
  // An XM pattern holds 256 rows; the rest are only counted.
  MxmReadResult read = mxm_to_module(mxm, 256);
  if (!read.module) {
    r.error = read.error;
    return r;
  }
  if (settings.without_syncs) remove_syncs(*read.module);
  // Trackers play an arpeggio's offsets the other way round at speeds that
  // are multiples of 3: written so, it plays there as in the module (import
  // turns it back).
  Adjustments turned;
  arpeggio_counting_down(*read.module, walk_module(*read.module), turned);
  Losses losses;
  const XmSong song = module_to_xm(*read.module, song_name, losses, read.pattern_rows);
  r.losses = losses.lines_with_remedy();
  r.cues = module_cues(*read.module);
  try {
    r.xm = write_xm(song);
  } catch (const XmWriteError& e) {
    r.error = std::string("cannot be written as an XM: ") + e.what();
  }
  return r;
}

}  // namespace tracker
