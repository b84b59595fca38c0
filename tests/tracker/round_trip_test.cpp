// export, then import of what it wrote (with its cues): the module plays
// exactly as before, the trace of the two the same line for line; and what
// export does with a pattern longer than an XM holds.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/temp_folder.h"
#include "tests/support/tool_process.h"
#include "tests/tracker/xm_fixture.h"
#include "tools/tracker/song_export.h"
#include "tools/tracker/xm_reader.h"
#include "tools/writers/mxm_builder.h"

namespace fs = std::filesystem;

namespace {

using tool_process::tool;

class RoundTrip : public ::testing::Test {
 protected:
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

  const test_support::TempFolder folder{"vrede-roundtrip"};
  const fs::path& dir = folder.path();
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

namespace {

// An XM pattern holds 256 rows: a longer one is exported with its first 256,
// the rest counted for the loss line, never held.
TEST(Export, APatternLongerThanAnXmHoldsKeepsItsFirstRows) {
  tools::Module m;
  m.channels = 2;
  m.instruments = {tools::Instrument::single(tools::Sample::square8(32, 8))};
  tools::Pattern p{70000};
  p.put(10, {.channel = 1, .effect = tools::effect::S, .param = 3});
  p.put(255, {.channel = 0, .note = tools::note("C-4"), .instrument = 1});
  p.put(69999, {.channel = 1, .effect = tools::effect::S, .param = 4});
  m.patterns = {p};
  const tracker::ExportResult x = tracker::export_mxm(m.build(), "long");
  ASSERT_TRUE(x.ok()) << x.error;
  ASSERT_EQ(x.losses.size(), 1u);
  EXPECT_NE(x.losses[0].find("pattern 0 has 70000 rows"), std::string::npos) << x.losses[0];
  EXPECT_NE(x.losses[0].find("rows after the 256th are left out"), std::string::npos) << x.losses[0];
  ASSERT_EQ(x.cues.size(), 1u);
  EXPECT_EQ(x.cues[0].row, 10u);
  const tracker::XmReadResult back = tracker::parse_xm(x.xm);
  ASSERT_TRUE(back.song) << back.error;
  ASSERT_EQ(back.song->patterns.at(0).rows, 256);
  EXPECT_EQ(back.song->patterns[0].cell(255, 0, 2).note, tools::note("C-4"));
}

}  // namespace
