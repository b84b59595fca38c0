#pragma once
// The files the program reads, served from memory: the first open of a file
// reads it whole, and later opens get its bytes from memory for as long as
// the file on disk stays the same. The program sees exactly what it would
// read from disk, without the system calls of opening and reading the file
// again; the show's scene script reads each of its pictures once per frame.
//
// Where the host can report changes to files (inotify), a file served from
// memory is watched, and so is its folder: an open of it then makes no
// system call on the file at all while nothing has been reported. A change
// to the file (written, truncated, touched, renamed, removed) drops its
// bytes; a change among the folder's names (a file created, renamed or
// removed there, which may put another file under the name) has the next
// open check the file on disk. Elsewhere, and for a file that cannot be
// watched, every open checks the file (the same file, size and modification
// time); a file rewritten in place at the same size within the file
// system's timestamp step, a few milliseconds, would then not be noticed.
//
// Each contents a name has had gets a version: a number, unique in the
// process, that the file keeps while it stays unchanged, so that a reader
// can keep what it made of the file (the show keeps its decoded pictures).
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace platform {

class FileCache {
 public:
  FileCache() = default;
  FileCache(const FileCache&) = delete;
  FileCache& operator=(const FileCache&) = delete;
  ~FileCache();

  // Opens `path` for reading as std::fopen(path, "rb") would; null (with
  // errno set) when it cannot. Anything but a regular file is opened from
  // disk. `version`, when given, is set to the contents' version (0: not
  // known, as for a file that is not a regular one).
  std::FILE* open_for_reading(const std::filesystem::path& path, std::uint64_t* version = nullptr);
  // The same where something is there under `path`; null (without trying
  // to open it) where nothing is.
  std::FILE* open_if_present(const std::filesystem::path& path, std::uint64_t* version = nullptr);

  // True while files served from memory are watched for changes.
  bool watching() const { return changes_ >= 0; }

 private:
  struct Entry {
    std::uint64_t device = 0, inode = 0, size = 0;
    std::int64_t modified_ns = 0;
    std::uint64_t version = 0;
    // The bytes, for a file served from memory (none for a larger one, which
    // is read from disk at every open and kept here only for its version).
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
    // The watches on the file and on its folder (-1: none), and whether
    // nothing has been reported on the folder since the file was checked.
    int file_watch = -1, folder_watch = -1;
    bool unchanged = false;
  };

  std::FILE* open_found(const std::filesystem::path& path, const struct stat& st, std::uint64_t* version);
  std::FILE* open_large(const std::string& key, std::uint64_t* version);
  // The stream of a watched entry that nothing has been reported on; null
  // where the file has to be checked.
  std::FILE* open_unchanged(const std::string& key, std::uint64_t* version);
  // Reads the changes reported since the last call and applies them.
  void take_changes();
  void file_changed(int watch);
  void folder_changed(int watch);
  void watch_gone(int watch);
  void watch(const std::filesystem::path& path, const std::string& key, Entry& entry);
  void forget_watches(const std::string& key, const Entry& entry);

  // Files larger than this are always read from disk.
  static constexpr std::uint64_t kLargestFile = 16u << 20;

  std::unordered_map<std::string, Entry> entries_;
  // The change reports (an inotify descriptor; -1 where there are none), made
  // at the first file served from memory.
  int changes_ = -1;
  bool changes_tried_ = false;
  // The names each watch stands for.
  std::unordered_map<int, std::unordered_set<std::string>> watched_;
};

}  // namespace platform
