#pragma once
// The default song: an original piece in A minor at 125 beats a minute, with
// the sync values that drive the show's scenes.
#include "tools/writers/mxm_builder.h"

namespace datagen {

tools::Module make_song();

}  // namespace datagen
