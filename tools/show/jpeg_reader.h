#pragma once
// JPEG pictures as 8-bit RGB (libjpeg).
#include <filesystem>
#include <string>

#include "host/files/png_file.h"

namespace tools {

// Reads a baseline or progressive JPEG (colour or grey) as RGB. False with a
// message naming the file when it is not one or cannot be read, or when its
// header says it is larger than `limit`.
bool jpeg_read_rgb(const std::filesystem::path& path, host::RgbImage& image, std::string& error,
                   const host::PngSizeLimit& limit);

}  // namespace tools
