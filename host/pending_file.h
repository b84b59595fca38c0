#pragma once
// An output file written under a temporary name beside its final one
// ("show.mp4.part") and renamed only when complete, so that a run that stops
// half-way never leaves a file that looks finished.
#include <filesystem>
#include <string>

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

}  // namespace host
