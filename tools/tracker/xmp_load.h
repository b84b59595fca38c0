#pragma once
// Songs in the formats libxmp's loaders read (ProTracker MOD and its
// variants, Scream Tracker 3 S3M, Impulse Tracker IT and about 90 more),
// loaded into libxmp's module structure. Only the loaders are used: the
// module is read and converted, never played here.
//
//   tracker::XmpLoad song = tracker::load_with_libxmp(bytes);
//   if (!song.module) report(song.error);
//   else convert(*song.module);
#include <cstdint>
#include <memory>
#include <span>
#include <string>

struct xmp_module;

namespace tracker {

struct XmpLoad {
  std::shared_ptr<void> context;  // libxmp's context, which owns the module; freed with the last copy
  const xmp_module* module = nullptr;
  std::string format;  // libxmp's name of what it loaded, "Protracker M.K."
  std::string error;   // when there is no module: what the file is, or what is wrong with it
};

XmpLoad load_with_libxmp(std::span<const std::uint8_t> bytes);

// What a file no reader takes seems to be, for the message that refuses
// it: "an MXM module", "a PNG picture", or "not a tracker song (it begins
// with \"Hello\")".
std::string what_the_file_is(std::span<const std::uint8_t> bytes);

}  // namespace tracker
