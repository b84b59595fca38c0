/*
 * Decodes a PNG with libpng's simplified API: the header is read first, so the buffer can be sized
 * for packed 8-bit RGB before the pixels are read into it.
 */
#include "tests/host/png_reader.h"

#include <png.h>

#include <cstring>

namespace host_test {

bool read_png_rgb(const std::filesystem::path& path, host::RgbImage& image) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
  png.format = PNG_FORMAT_RGB;
  image.width = static_cast<int>(png.width);
  image.height = static_cast<int>(png.height);
  image.rgb.assign(PNG_IMAGE_SIZE(png), 0);
  bool ok = png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr) != 0;
  png_image_free(&png);
  return ok;
}

}  // namespace host_test
