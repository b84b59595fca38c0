// Files read whole (modules, songs) are read up to a bound: a larger file is
// refused before it is read, a device or a pipe that goes on past it is
// refused after it, each with a message naming the file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/temp_folder.h"
#include "tests/support/tool_process.h"
#include "tools/analysis/file_bytes.h"

namespace fs = std::filesystem;

namespace {

TEST(FileRead, ReadsUpToItsBoundAndNoFurther) {
  const test_support::TempFolder folder{"vrede-file-read"};
  const fs::path exact = folder.path() / "exact.bin", larger = folder.path() / "larger.bin";
  std::ofstream(exact, std::ios::binary) << std::string(1000, 'x');
  std::ofstream(larger, std::ios::binary) << std::string(1001, 'x');
  struct Case {
    std::string path;
    const char* said;  // empty: read
  } cases[] = {
      {exact.string(), ""},
      {larger.string(), ": too large (1001 bytes; the most taken is 1000 bytes)"},
      {"/dev/zero", ": goes on past 1000 bytes without an end"},
  };
  for (const auto& c : cases) {
    std::vector<std::uint8_t> bytes;
    std::string error;
    const bool read = tools::read_file(c.path, bytes, error, 1000);
    EXPECT_EQ(read, std::string(c.said).empty()) << c.path << ": " << error;
    if (read) {
      EXPECT_EQ(bytes.size(), 1000u);
    } else {
      EXPECT_EQ(error.rfind(c.path + c.said, 0), 0u) << error;
      EXPECT_TRUE(bytes.empty());
    }
  }
}

// The commands that take a module or a song refuse a device named as one,
// with the file's name, instead of running out of memory.
TEST(FileRead, ADeviceNamedAsAModuleIsRefused) {
  const test_support::TempFolder folder{"vrede-file-read"};
  for (const std::string& command : {"import /dev/zero -o " + (folder.path() / "a.mxm").string(), std::string("inspect /dev/zero")}) {
    const auto r = tool_process::run_both(tool_process::tool() + " " + command);
    EXPECT_EQ(r.status, 1) << command;
    EXPECT_EQ(r.out, "vrede-tool: /dev/zero: goes on past 256 MiB without an end (more than any module or song: a "
                     "device or a pipe?)\n")
        << command;
  }
  EXPECT_TRUE(fs::is_empty(folder.path()));
}

}  // namespace
