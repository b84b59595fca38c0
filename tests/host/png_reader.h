#pragma once
// Reads a PNG back as 8-bit RGB, for comparing written images with expected ones.
#include <filesystem>

#include "host/frame_image.h"

namespace host_test {

// False when the file is not a readable PNG.
bool read_png_rgb(const std::filesystem::path& path, host::RgbImage& image);

}  // namespace host_test
