#pragma once
// A user's picture file, PNG or JPEG (told apart by their contents, not the
// name), as 8-bit RGB.
#include <filesystem>
#include <string>

#include "host/files/png_file.h"

namespace tools {

// The largest picture the show tools read: at most 30000 on a side and 16 Mi
// pixels (48 MiB of RGB, a photograph of 5000 x 3300), so that a file whose
// header claims more is refused before its pixels cost anything.
inline const host::PngSizeLimit kLargestPicture{
    30000, 30000, "the largest picture read (30000 on a side, 16 million pixels)", 16u << 20};

// False with a message naming the file when it is neither or cannot be read,
// or when its header says it is larger than `limit` (nothing is decoded then).
bool read_picture(const std::filesystem::path& path, host::RgbImage& image, std::string& error,
                  const host::PngSizeLimit& limit = kLargestPicture);

// True for a name the show builder takes as a picture: .png, .jpg or .jpeg
// in any letter case.
bool is_picture_name(const std::filesystem::path& path);

}  // namespace tools
