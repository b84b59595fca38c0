#include "platform/file_cache.h"

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#if __has_include(<sys/inotify.h>) && !defined(__EMSCRIPTEN__)
#include <sys/inotify.h>
#define VREDE_FILE_WATCHES 1
#endif

namespace platform {

namespace {

// A file's bytes as a read-only stream; the stream holds them until it is
// closed, even if the cache has moved on to a newer copy.
struct MemoryStream {
  std::shared_ptr<const std::vector<std::uint8_t>> bytes;
  std::size_t position = 0;
  // The stream's own small buffer: a reader of a header (a picture's 128
  // bytes, at every retrace of the show's loops) has no 4 KiB copied for
  // it, and larger reads go past the buffer straight into the reader's.
  char buffer[512];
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
  auto* s = new MemoryStream{std::move(bytes), 0, {}};
  cookie_io_functions_t io{stream_read, nullptr, stream_seek, stream_close};
  std::FILE* f = fopencookie(s, "rb", io);
  if (!f) {
    delete s;
    return nullptr;
  }
  std::setvbuf(f, s->buffer, _IOFBF, sizeof s->buffer);
  return f;
}

std::int64_t modified_ns(const struct stat& st) {
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

bool same_file(std::uint64_t device, std::uint64_t inode, std::uint64_t size, std::int64_t modified,
               const struct stat& st) {
  return device == static_cast<std::uint64_t>(st.st_dev) && inode == static_cast<std::uint64_t>(st.st_ino) &&
         size == static_cast<std::uint64_t>(st.st_size) && modified == modified_ns(st);
}

// Versions are unique in the process, whichever machine's cache gives them.
std::uint64_t new_version() {
  static std::atomic<std::uint64_t> last{0};
  return ++last;
}

#ifdef VREDE_FILE_WATCHES
constexpr std::uint32_t kFileEvents = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVE_SELF | IN_DELETE_SELF;
constexpr std::uint32_t kFolderEvents = IN_CREATE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE | IN_MOVE_SELF |
                                        IN_DELETE_SELF;
#endif

}  // namespace

FileCache::~FileCache() {
  if (changes_ >= 0) ::close(changes_);
}

std::FILE* FileCache::open_for_reading(const std::filesystem::path& path, std::uint64_t* version) {
  if (std::FILE* file = open_unchanged(path.string(), version)) return file;
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) {
    if (version) *version = 0;
    return std::fopen(path.c_str(), "rb");
  }
  return open_found(path, st, version);
}

std::FILE* FileCache::open_if_present(const std::filesystem::path& path, std::uint64_t* version) {
  if (std::FILE* file = open_unchanged(path.string(), version)) return file;
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return nullptr;
  return open_found(path, st, version);
}

std::FILE* FileCache::open_unchanged(const std::string& key, std::uint64_t* version) {
  if (changes_ < 0) return nullptr;
  take_changes();
  auto found = entries_.find(key);
  if (found == entries_.end() || !found->second.unchanged) return nullptr;
  std::FILE* file = open_stream(found->second.bytes);
  if (file && version) *version = found->second.version;
  return file;
}

std::FILE* FileCache::open_found(const std::filesystem::path& path, const struct stat& st, std::uint64_t* version) {
  if (version) *version = 0;
  if (!S_ISREG(st.st_mode)) return std::fopen(path.c_str(), "rb");
  const std::string key = path.string();
  if (static_cast<std::uint64_t>(st.st_size) > kLargestFile) return open_large(key, version);
  auto found = entries_.find(key);
  if (found != entries_.end() && found->second.bytes) {
    Entry& e = found->second;
    if (same_file(e.device, e.inode, e.size, e.modified_ns, st)) {
      // Checked on disk: watched again from here (a report coming after the
      // check is still to be read).
      e.unchanged = e.file_watch >= 0 && e.folder_watch >= 0;
      if (version) *version = e.version;
      return open_stream(e.bytes);
    }
  }

  // Read it from disk, as the program would; a file that cannot be read whole
  // (or that changed while being read) is handed over as a disk file.
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return nullptr;
  struct stat opened{};
  if (::fstat(fileno(file), &opened) != 0 || opened.st_ino != st.st_ino || opened.st_dev != st.st_dev ||
      opened.st_size != st.st_size || modified_ns(opened) != modified_ns(st))
    return file;
  if (found != entries_.end()) {
    forget_watches(key, found->second);
    entries_.erase(found);
  }
  Entry entry{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
              static_cast<std::uint64_t>(st.st_size), modified_ns(st), 0, nullptr};
  // Watched before it is read: a change while it is read is reported.
  watch(path, key, entry);
  auto bytes = std::make_shared<std::vector<std::uint8_t>>(static_cast<std::size_t>(st.st_size));
  const bool whole = std::fread(bytes->data(), 1, bytes->size(), file) == bytes->size() && std::fgetc(file) == EOF;
  if (!whole) {
    forget_watches(key, entry);
    std::rewind(file);
    return file;
  }
  std::fclose(file);
  entry.version = new_version();
  entry.bytes = bytes;
  if (version) *version = entry.version;
  entries_[key] = std::move(entry);
  return open_stream(std::move(bytes));
}

// A file too large to keep: read from disk at every open, its version kept
// while the file opened is the same.
std::FILE* FileCache::open_large(const std::string& key, std::uint64_t* version) {
  std::FILE* file = std::fopen(key.c_str(), "rb");
  struct stat opened{};
  if (!file || ::fstat(fileno(file), &opened) != 0) return file;
  Entry& e = entries_[key];
  if (e.bytes || !same_file(e.device, e.inode, e.size, e.modified_ns, opened)) {
    forget_watches(key, e);
    e = Entry{static_cast<std::uint64_t>(opened.st_dev), static_cast<std::uint64_t>(opened.st_ino),
              static_cast<std::uint64_t>(opened.st_size), modified_ns(opened), new_version(), nullptr};
  }
  if (version) *version = e.version;
  return file;
}

// --- Change reports ----------------------------------------------------------

#ifdef VREDE_FILE_WATCHES

void FileCache::watch(const std::filesystem::path& path, const std::string& key, Entry& entry) {
  if (!changes_tried_) {
    changes_tried_ = true;
    changes_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  }
  if (changes_ < 0) return;
  std::filesystem::path folder = path.parent_path();
  if (folder.empty()) folder = ".";
  entry.file_watch = inotify_add_watch(changes_, path.c_str(), kFileEvents);
  entry.folder_watch = inotify_add_watch(changes_, folder.c_str(), kFolderEvents);
  if (entry.file_watch >= 0) watched_[entry.file_watch].insert(key);
  if (entry.folder_watch >= 0) watched_[entry.folder_watch].insert(key);
  entry.unchanged = entry.file_watch >= 0 && entry.folder_watch >= 0;
}

void FileCache::forget_watches(const std::string& key, const Entry& entry) {
  for (int watch : {entry.file_watch, entry.folder_watch}) {
    auto found = watched_.find(watch);
    if (found == watched_.end()) continue;
    found->second.erase(key);
    if (found->second.empty()) {
      inotify_rm_watch(changes_, watch);
      watched_.erase(found);
    }
  }
}

void FileCache::take_changes() {
  alignas(inotify_event) char buffer[4096];
  while (true) {
    const ssize_t n = ::read(changes_, buffer, sizeof buffer);
    if (n <= 0) return;
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if (event->mask & IN_Q_OVERFLOW) {
        // Reports were lost: every file is checked on disk at its next open.
        for (auto& [key, entry] : entries_) entry.unchanged = false;
      } else if (event->mask & IN_IGNORED) {
        watch_gone(event->wd);
      } else {
        file_changed(event->wd);
        folder_changed(event->wd);
      }
    }
  }
}

// The watched file changed: its bytes are dropped, and the next open reads it again.
void FileCache::file_changed(int watch) {
  auto found = watched_.find(watch);
  if (found == watched_.end()) return;
  const std::unordered_set<std::string> keys = found->second;
  for (const std::string& key : keys) {
    auto entry = entries_.find(key);
    if (entry == entries_.end() || entry->second.file_watch != watch) continue;
    forget_watches(key, entry->second);
    entries_.erase(entry);
  }
}

// A watch is gone (its file or folder removed): the files it stood for are
// checked on disk at every open from now on.
void FileCache::watch_gone(int watch) {
  auto found = watched_.find(watch);
  if (found == watched_.end()) return;
  for (const std::string& key : found->second) {
    auto entry = entries_.find(key);
    if (entry == entries_.end()) continue;
    Entry& e = entry->second;
    if (e.file_watch == watch) e.file_watch = -1;
    if (e.folder_watch == watch) e.folder_watch = -1;
    e.unchanged = false;
  }
  watched_.erase(found);
}

// A name in the folder changed: its files are checked on disk at their next open.
void FileCache::folder_changed(int watch) {
  auto found = watched_.find(watch);
  if (found == watched_.end()) return;
  for (const std::string& key : found->second) {
    auto entry = entries_.find(key);
    if (entry != entries_.end() && entry->second.folder_watch == watch) entry->second.unchanged = false;
  }
}

#else

void FileCache::watch(const std::filesystem::path&, const std::string&, Entry&) {}
void FileCache::forget_watches(const std::string&, const Entry&) {}
void FileCache::take_changes() {}
void FileCache::file_changed(int) {}
void FileCache::folder_changed(int) {}
void FileCache::watch_gone(int) {}

#endif

}  // namespace platform
