#pragma once
// A sound file's bytes as libsndfile writes them (its virtual I/O), into a
// file descriptor: a run of zero bytes written past the end of what the file
// holds so far is left as a hole instead of written (silence takes no room
// on disk, and reads back as the zeros it is), and the file is given its
// whole length at the end.
#include <sndfile.h>

#include <filesystem>
#include <string>

namespace host {

class SparseSoundFile {
 public:
  SparseSoundFile() = default;
  ~SparseSoundFile();
  SparseSoundFile(const SparseSoundFile&) = delete;
  SparseSoundFile& operator=(const SparseSoundFile&) = delete;

  // Opens `path` for writing; `exclusive` refuses a file that is there
  // already instead of emptying it. False with the system's reason.
  bool open(const std::filesystem::path& path, bool exclusive, std::string& reason);
  // Opens a file that is there for reading (its holes are read as zeros
  // without reading them from the disk).
  bool open_to_read(const std::filesystem::path& path, std::string& reason);
  // libsndfile's access to the file, with this object as its user data.
  static SF_VIRTUAL_IO* io();
  // Gives the file its whole length (a hole at its end included) and closes
  // it; false with the system's reason.
  bool finish(std::string& reason);
  // The system's reason for the first write that failed; empty when none did.
  std::string failure() const;

 private:
  static sf_count_t length_of(void* self);
  static sf_count_t seek(sf_count_t offset, int whence, void* self);
  static sf_count_t read(void* ptr, sf_count_t count, void* self);
  static sf_count_t write(const void* ptr, sf_count_t count, void* self);
  static sf_count_t tell(void* self);

  int fd_ = -1;
  sf_count_t position_ = 0;
  sf_count_t length_ = 0;   // what the file holds, its holes included
  sf_count_t written_ = 0;  // the end of the bytes written; past it are only holes
  int error_ = 0;           // the first write's failure (errno)
};

}  // namespace host
