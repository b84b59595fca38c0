#include "platform/file_cache.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform {

namespace {

// A file's bytes as a read-only stream; the stream holds them until it is
// closed, even if the cache has moved on to a newer copy.
struct MemoryStream {
  std::shared_ptr<const std::vector<std::uint8_t>> bytes;
  std::size_t position = 0;
};

ssize_t stream_read(void* cookie, char* buffer, std::size_t size) {
  auto* s = static_cast<MemoryStream*>(cookie);
  const std::size_t left = s->bytes->size() - std::min(s->position, s->bytes->size());
  const std::size_t n = std::min(size, left);
  // An empty file has no buffer at all, and a read at or past the end copies nothing.
  if (n == 0) return 0;
  std::memcpy(buffer, s->bytes->data() + s->position, n);
  s->position += n;
  return static_cast<ssize_t>(n);
}

int stream_seek(void* cookie, off64_t* offset, int whence) {
  auto* s = static_cast<MemoryStream*>(cookie);
  off64_t base = whence == SEEK_SET ? 0
                 : whence == SEEK_CUR ? static_cast<off64_t>(s->position)
                                      : static_cast<off64_t>(s->bytes->size());
  if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) {
    errno = EINVAL;
    return -1;
  }
  const off64_t target = base + *offset;
  if (target < 0) {
    errno = EINVAL;
    return -1;
  }
  // As on a disk file, a position past the end is allowed; reads there give nothing.
  s->position = static_cast<std::size_t>(target);
  *offset = target;
  return 0;
}

int stream_close(void* cookie) {
  delete static_cast<MemoryStream*>(cookie);
  return 0;
}

std::FILE* open_stream(std::shared_ptr<const std::vector<std::uint8_t>> bytes) {
  auto* s = new MemoryStream{std::move(bytes), 0};
  cookie_io_functions_t io{stream_read, nullptr, stream_seek, stream_close};
  std::FILE* f = fopencookie(s, "rb", io);
  if (!f) delete s;
  return f;
}

std::int64_t modified_ns(const struct stat& st) {
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

}  // namespace

std::FILE* FileCache::open_for_reading(const std::filesystem::path& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return std::fopen(path.c_str(), "rb");
  return open_found(path, st);
}

std::FILE* FileCache::open_if_present(const std::filesystem::path& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return nullptr;
  return open_found(path, st);
}

std::FILE* FileCache::open_found(const std::filesystem::path& path, const struct stat& st) {
  if (!S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > kLargestFile)
    return std::fopen(path.c_str(), "rb");
  const std::string key = path.string();
  auto found = entries_.find(key);
  if (found != entries_.end()) {
    const Entry& e = found->second;
    if (e.device == st.st_dev && e.inode == st.st_ino && e.size == static_cast<std::uint64_t>(st.st_size) &&
        e.modified_ns == modified_ns(st))
      return open_stream(e.bytes);
  }

  // Read it from disk, as the program would; a file that cannot be read whole
  // (or that changed while being read) is handed over as a disk file.
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return nullptr;
  struct stat opened{};
  if (::fstat(fileno(file), &opened) != 0 || opened.st_ino != st.st_ino || opened.st_dev != st.st_dev ||
      opened.st_size != st.st_size || modified_ns(opened) != modified_ns(st))
    return file;
  auto bytes = std::make_shared<std::vector<std::uint8_t>>(static_cast<std::size_t>(st.st_size));
  const bool whole = std::fread(bytes->data(), 1, bytes->size(), file) == bytes->size() && std::fgetc(file) == EOF;
  if (!whole) {
    std::rewind(file);
    return file;
  }
  std::fclose(file);
  entries_[key] = Entry{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                        static_cast<std::uint64_t>(st.st_size), modified_ns(st), bytes};
  return open_stream(std::move(bytes));
}

}  // namespace platform
