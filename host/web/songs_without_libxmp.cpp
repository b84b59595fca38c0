// The page's import has no libxmp, whose loaders read the tracker songs that
// are not XM (MOD, S3M, IT and the rest): such a song is refused with words
// that say where it can be imported. The import reads XM songs itself, and
// tells them apart before it asks for a loader.
#include "tools/tracker/foreign_to_module.h"
#include "tools/tracker/xmp_load.h"

namespace tracker {

XmpLoad load_with_libxmp(std::span<const std::uint8_t>) {
  XmpLoad load;
  load.error =
      "is not an XM song, the one kind of tracker song the page imports: import it with vrede-tool import "
      "(which reads MOD, S3M, IT and more) and give the page its vrede.mxm";
  return load;
}

// Never asked for: nothing is loaded without libxmp.
SongFamily family_of(std::span<const std::uint8_t>) { return SongFamily::mod; }
tools::Module foreign_to_module(const xmp_module&, SongFamily, std::span<const std::uint8_t>, const ForeignOptions&,
                                Losses&, SampleLabels*) {
  return {};
}

}  // namespace tracker
