// The show folder's writer: a new folder gets the permissions the umask
// gives, a folder it made before has its own files replaced and the user's
// left alone, and any other folder, or a file of the user's that a build
// would replace, is refused with nothing changed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "tests/tools/show_folder_fixture.h"
#include "tools/show/show_folder_writer.h"

namespace show_test {
namespace {

namespace fs = std::filesystem;

class ShowFolderWriter : public ShowFolderTest {
 protected:
  const std::set<std::string> may_make_ = {"vrede.mxm", "cues.txt", "vasko.pcx"};

  void build(const fs::path& out, const std::vector<std::string>& names, char content) {
    tools::PendingFolder folder(out, may_make_);
    for (const std::string& name : names) folder.write(name, {static_cast<std::uint8_t>(content)});
    folder.commit();
  }
  static std::string text_of(const fs::path& file) {
    const std::vector<std::uint8_t> bytes = read_bytes(file);
    return {bytes.begin(), bytes.end()};
  }
  static unsigned mode_of(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 0777;
  }
  // The message of what `work` throws, or empty.
  template <typename Work>
  static std::string refusal(Work work) {
    try {
      work();
    } catch (const std::runtime_error& e) {
      return e.what();
    }
    return {};
  }
};

TEST_F(ShowFolderWriter, NewFoldersAndFilesFollowTheUmask) {
  for (const mode_t mask : {mode_t{022}, mode_t{027}, mode_t{002}}) {
    SCOPED_TRACE(mask);
    const mode_t before = ::umask(mask);
    const fs::path out = path("show" + std::to_string(mask));
    build(out, {"vrede.mxm", "vasko.pcx"}, 'a');
    ::umask(before);
    EXPECT_EQ(mode_of(out), 0777 & ~mask);
    EXPECT_EQ(mode_of(out / "vasko.pcx"), 0666 & ~mask);
  }
}

TEST_F(ShowFolderWriter, ABuildIntoItsOwnFolderReplacesOnlyTheFilesItMade) {
  const fs::path out = path("show");
  build(out, {"vrede.mxm", "cues.txt", "vasko.pcx"}, 'a');
  std::ofstream(out / "notes.txt") << "mine";
  fs::create_directories(out / "sketches");
  std::ofstream(out / "sketches" / "one.txt") << "mine too";
  // A marker edited to name a file of the user's: only the names a build
  // makes count.
  std::ofstream(out / tools::kMadeMarkerFile, std::ios::app) << "notes.txt\n";

  build(out, {"vrede.mxm", "vasko.pcx"}, 'b');  // no cues this time
  EXPECT_EQ(text_of(out / "vrede.mxm"), "b");
  EXPECT_EQ(text_of(out / "vasko.pcx"), "b");
  EXPECT_FALSE(fs::exists(out / "cues.txt"));  // made by the last build, not by this one
  EXPECT_EQ(text_of(out / "notes.txt"), "mine");
  EXPECT_EQ(text_of(out / "sketches" / "one.txt"), "mine too");
  const std::string marker = text_of(out / tools::kMadeMarkerFile);
  EXPECT_NE(marker.find("\nvasko.pcx\n"), std::string::npos) << marker;
  EXPECT_EQ(marker.find("cues.txt"), std::string::npos) << marker;
  for (const auto& entry : fs::directory_iterator(dir_))
    EXPECT_EQ(entry.path().filename().string().find(".part"), std::string::npos) << entry.path();
}

TEST_F(ShowFolderWriter, FoldersAndFilesOfTheUsersAreRefusedUntouched) {
  // An empty folder is filled.
  fs::create_directories(path("empty"));
  build(path("empty"), {"vrede.mxm"}, 'a');
  EXPECT_EQ(text_of(path("empty") / "vrede.mxm"), "a");

  // A show folder of the user's, without the marker: refused.
  fs::create_directories(path("theirs"));
  std::ofstream(path("theirs") / "vrede.mxm") << "theirs";
  EXPECT_NE(refusal([&] { build(path("theirs"), {"vrede.mxm"}, 'b'); })
                .find(path("theirs").string() + ": exists and was not made by make-show"),
            std::string::npos);
  EXPECT_EQ(text_of(path("theirs") / "vrede.mxm"), "theirs");

  // In a folder make-show made, a cue file the user put there that a build
  // would now write: refused before anything is made.
  build(path("made"), {"vrede.mxm"}, 'a');
  std::ofstream(path("made") / "cues.txt") << "my cues";
  EXPECT_NE(refusal([&] { tools::PendingFolder folder(path("made"), may_make_); })
                .find((path("made") / "cues.txt").string() + ": was not made by make-show"),
            std::string::npos);
  EXPECT_EQ(text_of(path("made") / "cues.txt"), "my cues");

  // A file where the folder would be.
  std::ofstream(path("file")) << "x";
  EXPECT_NE(refusal([&] { build(path("file"), {"vrede.mxm"}, 'b'); }).find("exists and is not a folder"),
            std::string::npos);
  for (const auto& entry : fs::directory_iterator(dir_))
    EXPECT_EQ(entry.path().filename().string().find(".part"), std::string::npos) << entry.path();
}

}  // namespace
}  // namespace show_test
