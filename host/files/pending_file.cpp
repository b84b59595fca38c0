/*
 * Reserves an output under a ".part" name, lets the caller fill it by path, and puts it in place
 * with one rename. `create` comes first, then the writing through `temporary_path()`, then
 * `commit`; the destructor removes what was created but not committed.
 */
#include "host/files/pending_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace host {

bool PendingFile::create(const std::filesystem::path& final_path, std::string& error) {
  final_ = final_path;
  temporary_ = final_path;
  temporary_ += ".part";
  std::error_code ec;
  if (std::filesystem::is_directory(final_path, ec)) {
    error = final_path.string() + ": is a folder, not a file name";
    return false;
  }
  std::FILE* f = std::fopen(temporary_.c_str(), "wb");
  if (!f) {
    error = final_path.string() + ": cannot be written (" + std::strerror(errno) + ")";
    return false;
  }
  // Closed at once, because the writer opens the path again itself.
  std::fclose(f);
  created_ = true;
  return true;
}

PendingFile::~PendingFile() {
  if (!committed_) discard();
}

bool PendingFile::commit(std::string& error) {
  std::error_code ec;
  std::filesystem::rename(temporary_, final_, ec);
  if (ec) {
    error = final_.string() + ": cannot be written (" + ec.message() + ")";
    return false;
  }
  committed_ = true;
  return true;
}

void PendingFile::discard() {
  // A `create` that failed made no file, so there is nothing of its own to remove.
  if (!created_ || committed_) return;
  std::error_code ec;
  std::filesystem::remove(temporary_, ec);
  created_ = false;
}

bool write_complete_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes,
                         std::string& error) {
  PendingFile pending;
  if (!pending.create(path, error)) return false;
  std::FILE* file = std::fopen(pending.temporary_path().c_str(), "wb");
  if (!file) {
    error = path.string() + ": cannot be written (" + std::strerror(errno) + ")";
    return false;
  }
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // Kept before `fclose` can change errno. Buffered bytes may reach the disk only at the close, so
  // its failure counts as a failed write too.
  int saved_errno = errno;
  if (std::fclose(file) != 0 && written) {
    written = false;
    saved_errno = errno;
  }
  if (!written) {
    error = path.string() + ": cannot be written (" + std::strerror(saved_errno) + ")";
    return false;
  }
  return pending.commit(error);
}

}  // namespace host
