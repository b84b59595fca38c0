/*
 * Opens a picture file just long enough to read its first bytes, and passes the path on to the PNG
 * or JPEG reader that matches them.
 */
#include "tools/show/picture_source.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/files/png_file.h"
#include "tools/show/jpeg_reader.h"

namespace tools {

bool read_picture(const std::filesystem::path& path, host::RgbImage& image, std::string& error,
                  const host::PngSizeLimit& limit) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    error = path.string() + ": cannot open: " + std::strerror(errno);
    return false;
  }
  unsigned char head[8] = {};
  const std::size_t n = std::fread(head, 1, sizeof head, file);
  std::fclose(file);
  const unsigned char png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // All eight signature bytes must have been read; a shorter file can still match the three-byte
  // JPEG start. A PNG named photo.jpg is read as PNG.
  if (n == 8 && std::memcmp(head, png, 8) == 0) return host::read_png(path, image, error, limit);
  if (n >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) return jpeg_read_rgb(path, image, error, limit);
  error = path.string() + ": neither a PNG nor a JPEG picture";
  return false;
}

bool is_picture_name(const std::filesystem::path& path) {
  std::string ext = path.extension().string();
  // The cast to unsigned char is needed because tolower is undefined for negative values, which
  // bytes above 127 can be.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".png" || ext == ".jpg" || ext == ".jpeg";
}

}  // namespace tools
