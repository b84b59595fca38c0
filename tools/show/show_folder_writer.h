#pragma once
// A show folder written so that nothing of the user's is lost and no
// half-made folder is left: the files are made in a temporary folder beside
// the final one and moved into place only when every one is there. The
// folder gets a small marker file listing the files make-show made in it,
// by which a later build knows the folder as its own: it replaces those
// files and only those, and leaves whatever else the user put there.
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace tools {

// The marker file of a folder make-show made.
inline constexpr const char* kMadeMarkerFile = ".made-by-make-show";

class PendingFolder {
 public:
  // Creates "OUTDIR.part-XXXXXX" beside `final_dir`, with the permissions
  // the user's umask gives a new folder. `may_make` names every file a
  // build could write there: of an earlier build's files only those are
  // ever replaced or removed. `final_dir` may be missing, an empty folder, or
  // a folder with the marker file; any other is refused with a message
  // naming it, as is a file of the user's in the marked folder that a new
  // file would replace.
  PendingFolder(std::filesystem::path final_dir, std::set<std::string> may_make);
  ~PendingFolder();
  PendingFolder(const PendingFolder&) = delete;
  PendingFolder& operator=(const PendingFolder&) = delete;

  const std::filesystem::path& path() const { return temporary_; }
  // Writes one file into the temporary folder; throws a message on failure.
  void write(const std::string& name, const std::vector<std::uint8_t>& bytes);
  // Puts the files in place: a new folder moved to its name, or in a folder
  // there already each file moved in over the one the last build made, and
  // that build's files that this one did not make removed. Throws on failure.
  void commit();

 private:
  void check_replaceable() const;
  void commit_into_existing();

  std::filesystem::path final_, temporary_;
  std::set<std::string> may_make_;
  std::set<std::string> made_before_;  // in the folder there already, by its marker
  std::vector<std::string> written_;
  bool existing_ = false;
  bool committed_ = false;
};

}  // namespace tools
