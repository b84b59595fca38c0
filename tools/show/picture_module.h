#pragma once
// The picture reader (picture_source.cpp, on libvips) is built as a module of
// its own, vrede-pictures.so, and loaded when a picture is first read:
// libvips brings a hundred libraries with it, which every run of vrede-tool
// would otherwise load at start-up (a render of a short song took 45 ms of
// CPU with them, 26 without). This is what the module hands over: the
// reader's functions, from its one exported function.
#include <filesystem>
#include <string>

#include "tools/show/picture_source.h"

namespace tools {

struct PictureReader {
  bool (*picture_size)(const std::filesystem::path&, int&, int&, std::string&, const host::PngSizeLimit&);
  bool (*read_picture)(const std::filesystem::path&, host::RgbImage&, std::string&, const host::PngSizeLimit&,
                       const BackgroundColour&);
  bool (*read_picture_scaled)(const std::filesystem::path&, int, int, host::RgbImage&, std::string&,
                              const BackgroundColour&);
  std::string (*picture_kind)(const std::filesystem::path&);
  bool (*picture_has_alpha)(const std::filesystem::path&);
};

// The module's file name, and the name of the function it exports.
inline constexpr const char* kPictureModule = "vrede-pictures.so";
inline constexpr const char* kPictureReaderEntry = "vrede_picture_reader";
using PictureReaderEntry = const PictureReader* (*)();

}  // namespace tools
