#pragma once
// An output file written under a temporary name beside its final one
// ("show.mp4.part") and renamed only when complete, so that a run that stops
// half-way never leaves a file that looks finished.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace host {

class PendingFile {
 public:
  // Creates the temporary file at once, so that an output that cannot be
  // written is known before any work; false with a message naming the file.
  bool create(const std::filesystem::path& final_path, std::string& error);
  ~PendingFile();
  PendingFile() = default;
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  const std::filesystem::path& final_path() const { return final_; }
  const std::filesystem::path& temporary_path() const { return temporary_; }
  // Renames the temporary file to the final name.
  bool commit(std::string& error);
  // Removes the temporary file.
  void discard();
  bool committed() const { return committed_; }

 private:
  std::filesystem::path final_, temporary_;
  bool created_ = false, committed_ = false;
};

// Writes `bytes` as the whole file at `path` through a PendingFile, so that
// a failure leaves neither a partial file under the name nor the temporary
// one. False with a message naming the file.
bool write_complete_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes,
                         std::string& error);

}  // namespace host
