#include "tools/show/show_folder_writer.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace tools {

namespace fs = std::filesystem;

namespace {

// The permissions a new folder gets from the process's umask.
mode_t folder_mode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0777 & ~mask;
}

std::string marker_text(const std::vector<std::string>& names) {
  std::string text =
      "# This folder was made by vrede-tool make-show. Building the show into it again replaces\n"
      "# the files listed here, and only these; any other file in the folder is left as it is.\n";
  for (const std::string& name : names) text += name + "\n";
  return text;
}

// The files the marker lists, of those a build may make (a name of any
// other file there is ignored, whatever the marker says).
std::set<std::string> read_marker(const fs::path& marker, const std::set<std::string>& may_make) {
  std::set<std::string> names;
  std::ifstream in(marker);
  std::string line;
  while (std::getline(in, line))
    if (may_make.count(line)) names.insert(line);
  return names;
}

void write_file(const fs::path& path, const std::string& shown_name, const void* bytes, std::size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) throw std::runtime_error(shown_name + ": cannot be written (" + std::strerror(errno) + ")");
  const bool written = std::fwrite(bytes, 1, size, file) == size;
  const int write_errno = errno;
  if (std::fclose(file) != 0 || !written)
    throw std::runtime_error(shown_name + ": cannot be written (" + std::strerror(written ? errno : write_errno) +
                             ")");
}

}  // namespace

PendingFolder::PendingFolder(fs::path final_dir, std::set<std::string> may_make)
    : final_(std::move(final_dir)), may_make_(std::move(may_make)) {
  while (final_.has_parent_path() && final_.filename().empty()) final_ = final_.parent_path();  // "out/" -> "out"
  std::error_code ec;
  if (fs::exists(final_, ec)) {
    if (!fs::is_directory(final_, ec)) throw std::runtime_error(final_.string() + ": exists and is not a folder");
    existing_ = true;
    if (fs::is_regular_file(final_ / kMadeMarkerFile, ec)) {
      made_before_ = read_marker(final_ / kMadeMarkerFile, may_make_);
    } else if (!fs::is_empty(final_, ec)) {
      throw std::runtime_error(final_.string() +
                               ": exists and was not made by make-show; nothing in it was changed. Name a new "
                               "folder or an empty one");
    }
    check_replaceable();
  }
  std::string pattern = final_.string() + ".part-XXXXXX";
  if (!mkdtemp(pattern.data()))
    throw std::runtime_error(final_.string() + ": cannot make a folder beside it (" + std::strerror(errno) + ")");
  temporary_ = pattern;
  // mkdtemp makes the folder for its owner alone; the show folder gets what
  // any new folder of the user's gets.
  ::chmod(temporary_.c_str(), folder_mode());
}

PendingFolder::~PendingFolder() {
  if (committed_) return;
  std::error_code ec;
  fs::remove_all(temporary_, ec);
}

// Refuses when a file this build may write is in the folder already and
// the last build did not make it: it is the user's.
void PendingFolder::check_replaceable() const {
  for (const std::string& name : may_make_) {
    std::error_code ec;
    if (fs::symlink_status(final_ / name, ec).type() == fs::file_type::not_found || made_before_.count(name)) continue;
    throw std::runtime_error((final_ / name).string() +
                             ": was not made by make-show, and the show would replace it; move it away first "
                             "(nothing in " + final_.string() + " was changed)");
  }
}

void PendingFolder::write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
  write_file(temporary_ / name, (final_ / name).string(), bytes.data(), bytes.size());
  if (std::find(written_.begin(), written_.end(), name) == written_.end()) written_.push_back(name);
}

void PendingFolder::commit() {
  if (existing_) {
    commit_into_existing();
  } else {
    const std::string marker = marker_text(written_);
    write_file(temporary_ / kMadeMarkerFile, (final_ / kMadeMarkerFile).string(), marker.data(), marker.size());
    std::error_code ec;
    fs::rename(temporary_, final_, ec);
    if (ec) throw std::runtime_error(final_.string() + ": cannot be made (" + ec.message() + ")");
  }
  committed_ = true;
}

// Into a folder there already, file by file: first a marker that lists the
// old build's files and the new ones (so that a build stopped half-way
// leaves a folder still known as make-show's), then each new file renamed
// over its old one, the old build's other files removed, and the marker of
// the new build alone.
void PendingFolder::commit_into_existing() {
  check_replaceable();
  auto put_marker = [&](const std::vector<std::string>& names) {
    const std::string marker = marker_text(names);
    const fs::path staged = temporary_ / kMadeMarkerFile;
    write_file(staged, (final_ / kMadeMarkerFile).string(), marker.data(), marker.size());
    std::error_code ec;
    fs::rename(staged, final_ / kMadeMarkerFile, ec);
    if (ec) throw std::runtime_error((final_ / kMadeMarkerFile).string() + ": cannot be written (" + ec.message() + ")");
  };
  std::vector<std::string> both = written_;
  for (const std::string& name : made_before_)
    if (std::find(both.begin(), both.end(), name) == both.end()) both.push_back(name);
  put_marker(both);
  for (const std::string& name : written_) {
    std::error_code ec;
    fs::rename(temporary_ / name, final_ / name, ec);
    if (ec) throw std::runtime_error((final_ / name).string() + ": cannot be replaced (" + ec.message() + ")");
  }
  for (const std::string& name : made_before_) {
    if (std::find(written_.begin(), written_.end(), name) != written_.end()) continue;
    std::error_code ec;
    if (fs::is_regular_file(fs::symlink_status(final_ / name, ec))) fs::remove(final_ / name, ec);
  }
  put_marker(written_);
  std::error_code ec;
  fs::remove_all(temporary_, ec);
}

}  // namespace tools
