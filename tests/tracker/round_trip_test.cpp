// export, then import of what it wrote (with its cues): the module plays
// exactly as before, the trace of the two the same line for line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/tool_process.h"
#include "tests/tracker/xm_fixture.h"

namespace fs = std::filesystem;

namespace {

std::string tool() { return tool_process::program("vrede-tool"); }

class RoundTrip : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("vrede-roundtrip-" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  std::string path(const char* name) const { return (dir / name).string(); }
  void write(const char* name, const std::vector<std::uint8_t>& bytes) const {
    std::ofstream(path(name), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  static std::vector<std::uint8_t> read(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // Exports `module`, imports the XM with the cues export wrote; returns the
  // imported module's path.
  std::string round_trip(const std::string& module) const {
    const auto out = tool_process::run_shell(tool() + " export " + module + " -o " + path("song.xm") + " --cues " +
                                             path("song.cues") + " 2>&1");
    EXPECT_EQ(out.status, 0) << out.out;
    const auto in = tool_process::run_shell(tool() + " import " + path("song.xm") + " -o " + path("back.mxm") +
                                            " --syncs " + path("song.cues") + " 2>&1");
    EXPECT_EQ(in.status, 0) << in.out;
    return path("back.mxm");
  }
  static std::string trace(const std::string& module, const char* seconds) {
    const auto r = tool_process::run_shell(tool() + " trace " + module + " --seconds " + seconds);
    EXPECT_EQ(r.status, 0);
    return r.out;
  }

  fs::path dir;
};

TEST_F(RoundTrip, TheDefaultSongComesBackTheSame) {
  const std::string original = (tool_process::default_data_dir() / "vrede.mxm").string();
  const std::string back = round_trip(original);
  const std::string a = trace(original, "150"), b = trace(back, "150");
  ASSERT_GT(a.size(), 1000000u);
  EXPECT_TRUE(a == b) << "the traces differ";
  EXPECT_EQ(read(back), read(original));
}

TEST_F(RoundTrip, AModuleUsingTheWholeFormatComesBackPlayingTheSame) {
  for (bool linear : {true, false}) {
    SCOPED_TRACE(linear ? "linear" : "Amiga");
    write("busy.mxm", xm_test::busy_module(linear).build());
    const std::string back = round_trip(path("busy.mxm"));
    EXPECT_TRUE(trace(path("busy.mxm"), "20") == trace(back, "20")) << "the traces differ";
  }
}

}  // namespace
