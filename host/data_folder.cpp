/*
 * Builds a list of candidate data folders, most specific first, and returns the first that exists,
 * or a form of it short enough to print in an example.
 */
#include "host/data_folder.h"

#include <cstdlib>
#include <vector>

namespace host {

namespace {
std::filesystem::path executable_dir() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  // An empty path means the link could not be read; the caller then leaves out both folders based
  // on the executable.
  return ec ? std::filesystem::path() : exe.parent_path();
}

std::optional<std::filesystem::path> named_data_dir() {
  const char* named = std::getenv("VREDE_DATA");
  // A variable set to nothing counts as unset.
  if (!named || !*named) return std::nullopt;
  return std::filesystem::path(named);
}
}  // namespace

std::optional<std::filesystem::path> default_data_dir() {
  std::error_code ec;
  std::vector<std::filesystem::path> candidates;
  if (auto named = named_data_dir()) candidates.push_back(*named);
  candidates.push_back(std::filesystem::current_path(ec) / "data");
  const std::filesystem::path exe = executable_dir();
  if (!exe.empty()) {
    candidates.push_back(exe / "data");
    candidates.push_back((exe / ".." / "share" / "vrede" / "data").lexically_normal());
  }
  for (const auto& dir : candidates)
    if (!dir.empty() && std::filesystem::is_directory(dir, ec)) return dir;
  return std::nullopt;
}

std::string example_data_dir() {
  if (auto named = named_data_dir()) return named->string();
  auto found = default_data_dir();
  if (!found) return "data";
  std::error_code ec;
  const auto cwd = std::filesystem::current_path(ec);
  const auto relative = std::filesystem::relative(*found, cwd, ec);
  // A relative path that starts with ".." leaves the working directory, so the full path is
  // printed instead.
  if (!ec && !relative.empty() && *relative.begin() != "..") return relative.string();
  return found->string();
}

}  // namespace host
