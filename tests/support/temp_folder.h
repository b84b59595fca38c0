#pragma once
// A folder under the system's temporary directory (or another), removed with everything
// in it when the object goes unless it is told to stay. Header only and free of the
// test framework, so that the fuzz targets use it as well as the tests.
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <unistd.h>

namespace test_support {

class TempFolder {
 public:
  // The folder is named PREFIX-XXXXXX, the Xs made unique, in `base` (the
  // system's temporary directory when empty).
  explicit TempFolder(const std::string& prefix = "vrede-test", const std::filesystem::path& base = {}) {
    const std::filesystem::path where = base.empty() ? std::filesystem::temp_directory_path() : base;
    std::string pattern = (where / (prefix + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder in " + where.string());
    path_ = pattern;
  }
  ~TempFolder() {
    if (kept_) return;
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }
  // Leaves the folder and its files on disk when the object goes, for
  // someone to look at (a failed test's output).
  void keep() { kept_ = true; }

 private:
  std::filesystem::path path_;
  bool kept_ = false;
};

}  // namespace test_support
