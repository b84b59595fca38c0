#pragma once
// A user's picture file, PNG or JPEG (told apart by their contents, not the
// name), as 8-bit RGB.
#include <filesystem>
#include <string>

#include "host/files/png_file.h"

namespace tools {

// The largest picture the show tools read: 30000 x 30000 (2.7 GB of RGB).
inline const host::PngSizeLimit kLargestPicture{30000, 30000, "the largest picture read (30000 x 30000)"};

// False with a message naming the file when it is neither or cannot be read,
// or when its header says it is larger than `limit` (nothing is decoded then).
bool read_picture(const std::filesystem::path& path, host::RgbImage& image, std::string& error,
                  const host::PngSizeLimit& limit = kLargestPicture);

// True for a name the show builder takes as a picture: .png, .jpg or .jpeg
// in any letter case.
bool is_picture_name(const std::filesystem::path& path);

}  // namespace tools
