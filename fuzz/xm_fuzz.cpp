// Any bytes as a song: the XM reader, the import into an MXM module of any
// format it takes (an XM by the XM reader, the others by libxmp's loaders
// and the conversions of their families; lossy and made to fit the card, so
// that it goes as far as it can) and the export of what it made. A song the reader takes is written and read again, and
// reads the same; a module the import makes passes the player's image check
// and exports.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "player/image_check.h"
#include "tools/tracker/song_export.h"
#include "tools/tracker/song_import.h"
#include "tools/tracker/xm_reader.h"
#include "tools/tracker/xm_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> file(data, size);
  const tracker::XmReadResult read = tracker::parse_xm(file);
  if (read.song.has_value() == !read.error.empty()) std::abort();
  if (read.song) {
    try {
      const std::vector<std::uint8_t> written = tracker::write_xm(*read.song);
      const tracker::XmReadResult again = tracker::parse_xm(written);
      if (!again.song) std::abort();  // the writer wrote what the reader refuses
      if (tracker::write_xm(*again.song) != written) std::abort();  // or what it reads otherwise
    } catch (const tracker::XmWriteError&) {
      // A song the layout cannot hold again: a damaged file's pattern whose
      // cells pack into more than 64 KiB when written out.
    }
  }

  const tracker::ImportResult imported = tracker::import_song(file, {.lossy = true, .fit = true});
  if (!imported.ok()) {
    if (!imported.mxm.empty()) std::abort();
    return 0;
  }
  if (!player::module_image_problem(imported.mxm.data(), imported.mxm.size()).empty()) std::abort();
  if (!tracker::export_mxm(imported.mxm, "fuzz").ok()) std::abort();
  return 0;
}
