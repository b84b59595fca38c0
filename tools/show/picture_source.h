#pragma once
// A user's picture file of any common kind (PNG, JPEG, WebP, GIF, BMP, TIFF,
// SVG, HEIF), told apart by its contents, not its name, and read through
// libvips as 8-bit RGB: grey, 16-bit and colour-managed pictures converted
// to sRGB, a photo turned upright as its camera says, and transparency
// flattened onto a background colour.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

#include "host/files/png_file.h"

namespace tools {

// The largest picture the show tools read: a photograph or a stitched
// panorama of up to 256 million pixels, 65535 on a side. Decoding streams
// through the picture, so what this bounds is the time a picture takes, not
// the memory; a file whose header claims more is refused before decoding.
inline const host::PngSizeLimit kLargestPicture{
    65535, 65535, "the largest picture read (256 million pixels, 65535 on a side)", 256u << 20};

// What transparent parts of a picture are shown as: black unless asked.
using BackgroundColour = std::array<std::uint8_t, 3>;
inline constexpr BackgroundColour kBlack{0, 0, 0};

// The picture's size as it is shown (a photo its camera took on its side
// counts as turned upright). False with a message naming the file when it
// is not a picture of a known kind, cannot be opened, or its header says it
// is larger than `limit`; nothing of its pixels is decoded.
bool picture_size(const std::filesystem::path& path, int& width, int& height, std::string& error,
                  const host::PngSizeLimit& limit = kLargestPicture);

// The whole picture at its own size. False with a message naming the file
// when it cannot be read, is damaged (cut short, say), or is larger than
// `limit` (refused from its header).
bool read_picture(const std::filesystem::path& path, host::RgbImage& image, std::string& error,
                  const host::PngSizeLimit& limit = kLargestPicture, const BackgroundColour& background = kBlack);

// The picture scaled (Lanczos) to exactly `width` x `height`, its shape
// changed as that asks. A large JPEG is decoded already shrunk and any other
// picture streamed, so that what it costs in memory depends on the size
// asked for, not on the photo's; an SVG is drawn at that size.
bool read_picture_scaled(const std::filesystem::path& path, int width, int height, host::RgbImage& image,
                         std::string& error, const BackgroundColour& background = kBlack);

// The kind of picture the file holds ("JPEG"), from its contents; empty for
// a file that is no picture of a kind read here.
std::string picture_kind(const std::filesystem::path& path);

// True when the picture has transparent parts (an alpha channel, or a
// palette with transparent entries).
bool picture_has_alpha(const std::filesystem::path& path);

// True for a name the show builder looks at as a picture: the endings of
// the kinds above, in any letter case.
bool is_picture_name(const std::filesystem::path& path);

// The kinds of picture read, in words for messages and help.
inline constexpr const char* kPictureKinds = "PNG, JPEG, WebP, GIF, BMP, TIFF, SVG or HEIF";

}  // namespace tools
