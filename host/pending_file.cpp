/*
 * Reserves an output by creating its temporary file first, then either renames that file into
 * place or removes it when the object goes away.
 */
#include "host/pending_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace host {

bool PendingFile::create(const std::filesystem::path& final_path, std::string& error) {
  final_ = final_path;
  temporary_ = final_path;
  temporary_ += ".part";
  std::error_code ec;
  // Without this test the temporary file would open beside the folder, and only the rename at the
  // end would fail.
  if (std::filesystem::is_directory(final_path, ec)) {
    error = final_path.string() + ": is a folder, not a file name";
    return false;
  }
  std::FILE* f = std::fopen(temporary_.c_str(), "wb");
  if (!f) {
    error = final_path.string() + ": cannot be written (" + std::strerror(errno) + ")";
    return false;
  }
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
  // After a failed rename committed_ stays false, so the destructor still removes the temporary
  // file.
  if (ec) {
    error = final_.string() + ": cannot be written (" + ec.message() + ")";
    return false;
  }
  committed_ = true;
  return true;
}

void PendingFile::discard() {
  if (!created_ || committed_) return;
  std::error_code ec;
  std::filesystem::remove(temporary_, ec);
  created_ = false;
}

}  // namespace host
