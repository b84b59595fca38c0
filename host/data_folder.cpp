#include "host/data_folder.h"

namespace host {

namespace {
std::filesystem::path executable_dir() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : exe.parent_path();
}
}  // namespace

std::optional<std::filesystem::path> default_data_dir() {
  std::error_code ec;
  for (const auto& dir : {std::filesystem::current_path(ec) / "data", executable_dir() / "data"})
    if (!dir.empty() && std::filesystem::is_directory(dir, ec)) return dir;
  return std::nullopt;
}

}  // namespace host
