/*
 * Gives libsndfile a file through callbacks that keep their own position and length, leaving
 * trailing zeros unwritten. write() moves position_, length_ and written_, and read() uses the
 * logical length, so bytes not yet on disk can already be read back. written_ never passes
 * length_, and the difference is the hole that finish() must add. Call finish() after the last
 * write, since the destructor only closes the descriptor.
 */
#include "host/sparse_sound_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace host {

namespace {
// Whether `count` bytes at `bytes` are all zero.
bool all_zero(const unsigned char* bytes, sf_count_t count) {
  // Compared in pieces of up to 65536 bytes against one static block; a count of zero passes as
  // all zero.
  static const unsigned char zeros[65536] = {};
  for (sf_count_t at = 0; at < count; at += sizeof zeros) {
    const auto part = static_cast<std::size_t>(std::min<sf_count_t>(sizeof zeros, count - at));
    if (std::memcmp(bytes + at, zeros, part) != 0) return false;
  }
  return true;
}
SparseSoundFile& file_of(void* self) { return *static_cast<SparseSoundFile*>(self); }
}  // namespace

SparseSoundFile::~SparseSoundFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool SparseSoundFile::open(const std::filesystem::path& path, bool exclusive, std::string& reason) {
  // Opened for reading as well, because read() works on the same descriptor. With O_EXCL an
  // existing file makes the open fail and stays untouched.
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | (exclusive ? O_EXCL : O_TRUNC), 0666);
  if (fd_ < 0) {
    reason = std::strerror(errno);
    return false;
  }
  position_ = length_ = written_ = 0;
  error_ = 0;
  return true;
}

bool SparseSoundFile::open_to_read(const std::filesystem::path& path, std::string& reason) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat info;
  if (fd_ < 0 || ::fstat(fd_, &info) != 0) {
    reason = std::strerror(errno);
    return false;
  }
  position_ = 0;
  // Both ends are set to the file's size, so finish() finds no hole to add and does not try to
  // resize a read-only file.
  length_ = written_ = info.st_size;
  error_ = 0;
  return true;
}

SF_VIRTUAL_IO* SparseSoundFile::io() {
  static SF_VIRTUAL_IO functions{&SparseSoundFile::length_of, &SparseSoundFile::seek, &SparseSoundFile::read,
                                 &SparseSoundFile::write, &SparseSoundFile::tell};
  return &functions;
}

sf_count_t SparseSoundFile::length_of(void* self) { return file_of(self).length_; }

sf_count_t SparseSoundFile::seek(sf_count_t offset, int whence, void* self) {
  SparseSoundFile& f = file_of(self);
  const sf_count_t from = whence == SEEK_CUR ? f.position_ : whence == SEEK_END ? f.length_ : 0;
  // A target before the start is refused with the position unchanged. One past the end is
  // accepted, and read() then returns 0 there.
  if (from + offset < 0) return -1;
  f.position_ = from + offset;
  return f.position_;
}

// Reads what was written; a hole (or the part of the file not yet written
// past a hole) reads as zeros, given without asking the disk.
sf_count_t SparseSoundFile::read(void* ptr, sf_count_t count, void* self) {
  SparseSoundFile& f = file_of(self);
  auto* out = static_cast<char*>(ptr);
  // Limited to the logical length, not the size on disk, which can be shorter until finish() runs.
  const sf_count_t wanted = std::max<sf_count_t>(0, std::min(count, f.length_ - f.position_));
  sf_count_t got = 0;
  while (got < wanted) {
    const sf_count_t at = f.position_ + got;
    const off_t data = ::lseek(f.fd_, at, SEEK_DATA);  // -1 (ENXIO): nothing but holes from here
    // A data offset beyond the position means a hole up to it. For 6000 bytes from 0 with data
    // starting at 4096, the first round gives 4096 zeros and the next reads 1904 bytes. Moving the
    // descriptor's own offset does no harm, as pread and pwrite are given theirs.
    if (data < 0 || data > at) {
      const sf_count_t zeros = data < 0 ? wanted - got : std::min<sf_count_t>(data - at, wanted - got);
      std::memset(out + got, 0, static_cast<std::size_t>(zeros));
      got += zeros;
      continue;
    }
    const off_t hole = ::lseek(f.fd_, at, SEEK_HOLE);
    const sf_count_t part = std::min<sf_count_t>(wanted - got, hole > at ? hole - at : wanted - got);
    const ssize_t n = ::pread(f.fd_, out + got, static_cast<std::size_t>(part), at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += n;
  }
  std::memset(out + got, 0, static_cast<std::size_t>(wanted - got));
  f.position_ += wanted;
  return wanted;
}

sf_count_t SparseSoundFile::write(const void* ptr, sf_count_t count, void* self) {
  SparseSoundFile& f = file_of(self);
  const auto* bytes = static_cast<const unsigned char*>(ptr);
  // Past everything written only holes lie, which read as zeros: zeros
  // written there need no writing.
  if (f.position_ >= f.written_ && all_zero(bytes, count)) {
    // Only the counters move: 100 zero bytes after 44 written ones leave written_ at 44 and
    // length_ at 144. Zeros before written_ do go to disk, as they may replace other bytes.
    f.position_ += count;
    f.length_ = std::max(f.length_, f.position_);
    return count;
  }
  sf_count_t done = 0;
  while (done < count) {
    const ssize_t n = ::pwrite(f.fd_, bytes + done, static_cast<std::size_t>(count - done), f.position_ + done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // The first failure is kept for failure() and finish(); a write that stores nothing without
      // an error counts as a full disk.
      if (!f.error_) f.error_ = n < 0 ? errno : ENOSPC;
      break;
    }
    done += n;
  }
  f.position_ += done;
  // Takes the larger value because a header rewritten at the start must not pull the end back.
  f.written_ = std::max(f.written_, f.position_);
  f.length_ = std::max(f.length_, f.position_);
  return done;
}

sf_count_t SparseSoundFile::tell(void* self) { return file_of(self).position_; }

std::string SparseSoundFile::failure() const { return error_ ? std::strerror(error_) : ""; }

bool SparseSoundFile::finish(std::string& reason) {
  if (fd_ < 0) return true;
  int error = error_;
  // Needed only when the file ends in skipped zeros; after a failed write the length is left
  // alone.
  if (!error && length_ > written_ && ::ftruncate(fd_, length_) != 0) error = errno;
  // Closed whatever came before, but its error is reported only when there is no earlier one.
  if (::close(fd_) != 0 && !error) error = errno;
  fd_ = -1;
  if (error) reason = std::strerror(error);
  return error == 0;
}

}  // namespace host
