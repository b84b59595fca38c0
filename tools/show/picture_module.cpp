// The module's one exported function: the reader's functions, as the tools
// call them through picture_reader.cpp.
#include "tools/show/picture_module.h"

extern "C" __attribute__((visibility("default"))) const tools::PictureReader* vrede_picture_reader() {
  static const tools::PictureReader reader{&tools::picture_size, &tools::read_picture, &tools::read_picture_scaled,
                                           &tools::picture_kind, &tools::picture_has_alpha};
  return &reader;
}
