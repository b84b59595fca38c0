#pragma once
// A show folder built under a temporary name beside its final one and moved
// into place only when every file is in it, so that a failed or stopped build
// leaves no half-made folder.
#include <filesystem>
#include <string>
#include <vector>

namespace tools {

class PendingFolder {
 public:
  // Creates "OUTDIR.part-XXXXXX" beside `final_dir`. An existing `final_dir`
  // is replaced at commit, but only an empty one or a show folder (one that
  // holds vrede.mxm); throws a message otherwise, or when the temporary
  // folder cannot be made.
  explicit PendingFolder(std::filesystem::path final_dir);
  ~PendingFolder();
  PendingFolder(const PendingFolder&) = delete;
  PendingFolder& operator=(const PendingFolder&) = delete;

  const std::filesystem::path& path() const { return temporary_; }
  // Writes one file into the temporary folder; throws a message on failure.
  void write(const std::string& name, const std::vector<std::uint8_t>& bytes);
  // Moves the folder to its name (the old one removed); throws on failure.
  void commit();

 private:
  std::filesystem::path final_, temporary_;
  bool committed_ = false;
};

}  // namespace tools
