// The programs installed into a prefix: they run from there with the default
// data installed beside them, and their manual pages come with them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"
#include "tests/support/tool_process.h"
#include "vrede_version.h"

namespace fs = std::filesystem;

namespace {

// Installs the built programs into a temporary folder with cmake --install and checks what
// arrives: the programs run without being told where their data is, the manual pages hold the
// options and commands looked for, DESTDIR stages the tree, and the uninstall script takes it away
// again. Each test has a fixture of its own and starts with nothing installed, so it has to call
// install() before it looks at or runs a file. Commands go through the shell, and a failed check
// of one prints its output.
std::string read_text(const fs::path& path) {
  std::ifstream in(path);
  std::ostringstream text;
  // A file that is missing gives an empty string, so it shows up as a text not found.
  text << in.rdbuf();
  return text.str();
}

class Install : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(dir / "elsewhere"); }
  // Installs the programs' files; `destdir` stages them below it.
  void install(const fs::path& prefix, const fs::path& destdir = {}) {
    // DESTDIR is set for this one command. cmake puts it before the whole prefix, so dir/stage
    // with /opt/vrede writes to dir/stage/opt/vrede.
    const auto r = tool_process::run_shell((destdir.empty() ? "" : "DESTDIR='" + destdir.string() + "' ") +
                                           "cmake --install '" + tool_process::build_dir().string() +
                                           "' --prefix '" + prefix.string() + "' --component programs 2>&1");
    // A failed ASSERT leaves only this helper, not the test that called it, which goes on to its
    // own checks.
    ASSERT_EQ(r.status, 0) << r.out;
  }
  // Runs `command` in a folder with no data, with no VREDE_DATA.
  tool_process::CommandRun elsewhere(const std::string& command) {
    // A VREDE_DATA set in the developer's shell could lead the program to data other than the
    // installed, so it is unset. Relative output names land in dir/elsewhere.
    return tool_process::run_shell("cd '" + (dir / "elsewhere").string() + "' && env -u VREDE_DATA " + command +
                                   " 2>&1");
  }
  const test_support::TempFolder folder{"vrede-install"};
  // Refers to the path held by folder, so folder has to stay declared first.
  const fs::path& dir = folder.path();
};

TEST_F(Install, TheProgramsFindTheirDataAndHaveManualPages) {
  const fs::path prefix = dir / "prefix";
  install(prefix);
  const std::string vrede = (prefix / "bin" / "vrede").string(), tool = (prefix / "bin" / "vrede-tool").string();
  auto r = elsewhere(vrede + " --no-gus --snapshot 5=five.png --until 5.5");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(fs::exists(dir / "elsewhere" / "five.png")) << r.out;
  r = elsewhere(tool + " syncs " + (prefix / "share/vrede/data/vrede.mxm").string() + " --seconds 5");
  EXPECT_EQ(r.status, 0) << r.out;
  // The help examples name the installed data.
  r = elsewhere(tool + " inspect --help");
  EXPECT_NE(r.out.find("Example: vrede-tool inspect " + (prefix / "share/vrede/data").string()), std::string::npos)
      << r.out;

  for (const char* program : {"vrede", "vrede-tool"}) {
    SCOPED_TRACE(program);
    const std::string page = read_text(prefix / "share/man/man1" / (std::string(program) + ".1"));
    EXPECT_NE(page.find(".TH " + [&] {
      std::string upper = program;
      // std::toupper is undefined for a negative char, hence the step through unsigned char;
      // vrede-tool becomes VREDE-TOOL.
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      return upper;
    }()), std::string::npos);
    EXPECT_NE(page.find(VREDE_VERSION), std::string::npos);
  }
  // Every option of vrede, every command of vrede-tool.
  const std::string vrede_page = read_text(prefix / "share/man/man1/vrede.1");
  // The page's source writes a hyphen as \-, so the options are looked for in that form.
  for (const char* option : {"video\\-size", "until", "no\\-gus", "version"})
    EXPECT_NE(vrede_page.find(option), std::string::npos) << option;
  const std::string tool_page = read_text(prefix / "share/man/man1/vrede-tool.1");
  for (const char* command : {"contact-sheet", "export", "import", "inspect", "pcx2png", "png2pcx", "render",
                              "syncs", "trace"})
    EXPECT_NE(tool_page.find(".SS " + std::string(command)), std::string::npos) << command;
}

TEST_F(Install, DestdirStagesTheFilesBelowIt) {
  install("/opt/vrede", dir / "stage");
  for (const char* file : {"bin/vrede", "bin/vrede-tool", "share/vrede/data/vrede.mxm", "share/vrede/data/vasko.pcx",
                           "share/man/man1/vrede.1", "share/man/man1/vrede-tool.1"})
    EXPECT_TRUE(fs::exists(dir / "stage/opt/vrede" / file)) << file;
}

// Uninstalling removes every file the install put there, and the program's
// data folder, and leaves what others put beside them.
TEST_F(Install, UninstallRemovesWhatTheInstallPutThereAndNothingElse) {
  // The part joined to stage has no leading slash: with an absolute right side, operator/ would
  // drop stage.
  const fs::path stage = dir / "stage", prefix = stage / "usr";
  install("/usr", stage);
  const auto library = tool_process::run_shell("DESTDIR='" + stage.string() + "' cmake --install '" +
                                               tool_process::build_dir().string() +
                                               "' --prefix /usr --component library 2>&1");
  ASSERT_EQ(library.status, 0) << library.out;
  EXPECT_TRUE(fs::exists(prefix / "lib/libvrede.so")) << "the library in PREFIX/lib, as the README says";
  EXPECT_TRUE(fs::exists(prefix / "lib/pkgconfig/vrede.pc"));
  // The bin folder exists by now from the install; an ofstream would not create it.
  std::ofstream(prefix / "bin/another-program") << "not ours";
  const auto r = tool_process::run_shell("DESTDIR='" + stage.string() + "' " VREDE_SOURCE_TREE "/scripts/uninstall '" +
                                         tool_process::build_dir().string() + "' /usr 2>&1");
  EXPECT_EQ(r.status, 0) << r.out;
  std::vector<std::string> left;
  // Folders are skipped, so an empty one left behind does not fail the comparison; that is why
  // share/vrede is checked by itself below.
  for (const auto& entry : fs::recursive_directory_iterator(stage))
    if (!entry.is_directory()) left.push_back(fs::relative(entry.path(), stage).string());
  EXPECT_EQ(left, std::vector<std::string>{"usr/bin/another-program"});
  EXPECT_FALSE(fs::exists(prefix / "share/vrede"));
}

}  // namespace
