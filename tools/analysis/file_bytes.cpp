#include "tools/analysis/file_bytes.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>

namespace tools {

bool read_file(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    error = path + ": cannot be read (" + std::strerror(errno) + ")";
    return false;
  }
  bytes.clear();
  // Room for the whole file at once where its size is known (a regular
  // file), so that reading it costs its size, not the doubling of a growing
  // buffer.
  struct stat info;
  if (::fstat(::fileno(f), &info) == 0 && S_ISREG(info.st_mode)) bytes.reserve(static_cast<std::size_t>(info.st_size));
  std::uint8_t buffer[65536];
  std::size_t n;
  errno = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  const bool ok = !std::ferror(f);
  const int read_errno = errno;
  std::fclose(f);
  // A folder opens, but reading it fails (EISDIR).
  if (!ok) error = path + ": cannot be read (" + (read_errno ? std::strerror(read_errno) : "read error") + ")";
  return ok;
}

}  // namespace tools
