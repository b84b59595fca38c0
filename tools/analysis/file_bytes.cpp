#include "tools/analysis/file_bytes.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>

namespace tools {

namespace {
std::string size_words(std::uint64_t bytes) {
  if (bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  return std::to_string(bytes) + " bytes";
}
}  // namespace

bool read_file(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error, std::uint64_t most) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    error = path + ": cannot be read (" + std::strerror(errno) + ")";
    return false;
  }
  bytes.clear();
  // Room for the whole file at once where its size is known (a regular
  // file), so that reading it costs its size, not the doubling of a growing
  // buffer; one too large is refused before it is read.
  struct stat info;
  const bool regular = ::fstat(::fileno(f), &info) == 0 && S_ISREG(info.st_mode);
  if (regular && static_cast<std::uint64_t>(info.st_size) > most) {
    std::fclose(f);
    error = path + ": too large (" + std::to_string(info.st_size) + " bytes; the most taken is " + size_words(most) + ")";
    return false;
  }
  if (regular) bytes.reserve(static_cast<std::size_t>(info.st_size));
  std::uint8_t buffer[65536];
  std::size_t n;
  errno = 0;
  // A file that grows while it is read, a pipe or a device is read up to
  // the bound; a byte after that tells that it goes on.
  while (bytes.size() < most &&
         (n = std::fread(buffer, 1, static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buffer, most - bytes.size())),
                         f)) > 0)
    bytes.insert(bytes.end(), buffer, buffer + n);
  const bool goes_on = bytes.size() == most && !std::ferror(f) && std::fgetc(f) != EOF;
  const bool ok = !std::ferror(f);
  const int read_errno = errno;
  std::fclose(f);
  // A folder opens, but reading it fails (EISDIR).
  if (!ok) {
    error = path + ": cannot be read (" + (read_errno ? std::strerror(read_errno) : "read error") + ")";
    return false;
  }
  if (goes_on) {
    bytes.clear();
    bytes.shrink_to_fit();
    error = path + ": goes on past " + size_words(most) + " without an end (more than any module or song: " +
            "a device or a pipe?)";
    return false;
  }
  return true;
}

}  // namespace tools
