#pragma once
// The files the program reads, served from memory: the first open of a file
// reads it whole, and later opens get its bytes from memory for as long as
// the file on disk stays the same (the same file, size and modification
// time, checked at every open). The program sees exactly what it would read
// from disk, without the system calls of opening and reading the file again;
// the show's scene script reads each of its pictures once per frame. (A file
// rewritten in place at the same size within the file system's timestamp
// step, a few milliseconds, would not be noticed.)
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform {

class FileCache {
 public:
  // Opens `path` for reading as std::fopen(path, "rb") would; null (with
  // errno set) when it cannot. Anything but a regular file is opened from disk.
  std::FILE* open_for_reading(const std::filesystem::path& path);
  // The same where something is there under `path`; null (without trying
  // to open it) where nothing is.
  std::FILE* open_if_present(const std::filesystem::path& path);

 private:
  std::FILE* open_found(const std::filesystem::path& path, const struct stat& st);

  struct Entry {
    std::uint64_t device = 0, inode = 0, size = 0;
    std::int64_t modified_ns = 0;
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
  };
  // Files larger than this are always read from disk.
  static constexpr std::uint64_t kLargestFile = 16u << 20;

  std::unordered_map<std::string, Entry> entries_;
};

}  // namespace platform
