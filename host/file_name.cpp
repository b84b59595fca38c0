/*
 * Lowers a copy of the path's last suffix and compares it whole: "a.PNG" matches ".png",
 * "show.mp4.part" doesn't match ".mp4".
 */
#include "host/file_name.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace host {

bool has_extension(const std::filesystem::path& path, std::string_view extension) {
  std::string ext = path.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext == extension;
}

}  // namespace host
