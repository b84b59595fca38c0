/*
 * Swaps a finished folder into place by renaming, so a build that throws on the way leaves
 * whatever stood at the final name as it was. Construction vets the target and makes the temporary
 * folder, write fills it, and commit does the swap. The destructor deletes the temporary folder
 * unless commit has set committed_, so leaving scope through an exception is also the cleanup
 * path.
 */
#include "tools/show/show_folder_writer.h"

#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "tools/show/show_slots.h"

namespace tools {

namespace fs = std::filesystem;

namespace {

// An unreadable folder gives no entries here and so counts as foreign. Names are compared in lower
// case, so VREDE.MXM is accepted as well.
bool is_show_folder_or_empty(const fs::path& dir) {
  std::error_code ec;
  if (fs::is_empty(dir, ec)) return true;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    std::string name = entry.path().filename().string();
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name == kShowMusicFile) return true;
  }
  return false;
}

}  // namespace

PendingFolder::PendingFolder(fs::path final_dir) : final_(std::move(final_dir)) {
  while (final_.has_parent_path() && final_.filename().empty()) final_ = final_.parent_path();  // "out/" -> "out"
  std::error_code ec;
  if (fs::exists(final_, ec)) {
    if (!fs::is_directory(final_, ec)) throw std::runtime_error(final_.string() + ": exists and is not a folder");
    if (!is_show_folder_or_empty(final_))
      throw std::runtime_error(final_.string() +
                               ": exists and is not a show folder (no vrede.mxm in it); name a new or empty folder");
  }
  // mkdtemp fills in the six X's in place. Sharing the target's parent directory lets commit use a
  // plain rename, which cannot cross file systems.
  std::string pattern = final_.string() + ".part-XXXXXX";
  if (!mkdtemp(pattern.data()))
    throw std::runtime_error(final_.string() + ": cannot make a folder beside it: " + std::strerror(errno));
  temporary_ = pattern;
}

PendingFolder::~PendingFolder() {
  if (committed_) return;
  std::error_code ec;
  fs::remove_all(temporary_, ec);
}

void PendingFolder::write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
  const fs::path path = temporary_ / name;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) throw std::runtime_error(path.string() + ": cannot be written: " + std::strerror(errno));
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // Kept now because fclose may change errno. fclose is checked too, since buffered bytes may fail
  // to reach the disk only then.
  const int write_errno = errno;
  if (std::fclose(file) != 0 || !written)
    throw std::runtime_error((final_ / name).string() + ": cannot be written: " +
                             std::strerror(written ? errno : write_errno));
}

void PendingFolder::commit() {
  std::error_code ec;
  // Stays empty when nothing is replaced. For "out" and "out.part-a1B2c3" the suffix starts at 3 +
  // 6, which gives "out.old-a1B2c3".
  fs::path old;
  if (fs::exists(final_, ec)) {
    // The old folder steps aside first, so that the name is never without a
    // complete show for longer than two renames.
    old = final_.string() + ".old-" + temporary_.filename().string().substr(final_.filename().string().size() + 6);
    fs::rename(final_, old, ec);
    if (ec) throw std::runtime_error(final_.string() + ": cannot be replaced: " + ec.message());
  }
  fs::rename(temporary_, final_, ec);
  if (ec) {
    std::error_code back;
    if (!old.empty()) fs::rename(old, final_, back);
    throw std::runtime_error(final_.string() + ": cannot be made: " + ec.message());
  }
  // The new show is in place from here on, so a failure to delete the old folder is not reported.
  committed_ = true;
  if (!old.empty()) fs::remove_all(old, ec);
}

}  // namespace tools
