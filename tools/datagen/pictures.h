#pragma once
// The 25 pictures of the default data set, drawn in code.
#include <string>
#include <vector>

#include "tools/synthesis/picture_canvas.h"
#include "tools/synthesis/picture_palette.h"

namespace datagen {

struct PictureFile {
  std::string name;  // lower-case file name, e.g. "vasko.pcx"
  tools::Canvas canvas;
  tools::Palette8 palette;
};

std::vector<PictureFile> make_pictures();

}  // namespace datagen
