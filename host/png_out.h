#pragma once
// RGB images as PNG files (libpng).
#include <filesystem>
#include <string>

#include "host/frame_image.h"

namespace host {

// Writes `image` as an 8-bit RGB PNG at `path` (the file is created or
// replaced). False with a message naming the file on failure: `name`, the
// file the user asked for where `path` is a temporary one, else `path`.
bool write_png(const std::filesystem::path& path, const std::string& name, const RgbImage& image,
               std::string& error);
bool write_png(const std::filesystem::path& path, const RgbImage& image, std::string& error);

}  // namespace host
