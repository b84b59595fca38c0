// vrede-tool import and export as a user runs them: messages, exit status,
// and no output file when the work cannot be done.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/temp_folder.h"
#include "tests/support/tool_process.h"
#include "tests/tracker/xm_fixture.h"
#include "tools/tracker/xm_writer.h"

namespace fs = std::filesystem;

namespace {

using tool_process::tool;

// Each test drives the real tool through a shell in a temporary folder and checks exit status,
// printed text and the files left behind. Many messages are compared whole, so a change of wording
// in the tool has to be made here too.
class TrackerCommands : public ::testing::Test {
 protected:
  std::string path(const char* name) const { return (dir / name).string(); }
  void write(const char* name, const std::vector<std::uint8_t>& bytes) const {
    // The stream is a temporary, destroyed at the end of this statement, so the bytes are flushed
    // and the file closed before a later run() opens it.
    std::ofstream(path(name), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  void write(const char* name, const std::string& text) const { std::ofstream(path(name)) << text; }
  tool_process::CommandRun run(const std::string& args) const {
    // Running from inside the folder lets tests pass bare file names and get the same bare names
    // back in messages, whatever the folder is called. The 2>&1 merges errors into the captured
    // output, so one string holds both streams.
    return tool_process::run_shell("cd " + dir.string() + " && " + tool() + " " + args + " 2>&1");
  }
  // Nothing under the output's name, finished or not.
  bool no_output(const char* name) const { return !fs::exists(path(name)) && !fs::exists(path(name) + std::string(".part")); }
  // Must stay declared before dir: members are initialised in declaration order, and dir is bound
  // to what folder.path() returns.
  const test_support::TempFolder folder{"vrede-trackercmd"};
  const fs::path& dir = folder.path();
};

TEST_F(TrackerCommands, ImportWritesTheModuleWithItsCues) {
  tracker::XmSong s = xm_test::song(2, 8);
  xm_test::cell(s, 0, 0, 0) = {.note = 49, .instrument = 1};
  write("song.xm", tracker::write_xm(s));
  // The line starting with # is skipped, which is why the message below counts 1 cue. The other
  // line reads order 0, row 4, value 9.
  write("cues.txt", "# first scene\n0:4 9\n");
  const auto r = run("import song.xm -o song.mxm --syncs cues.txt");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "song.mxm: written from song.xm (XM, " + std::to_string(fs::file_size(path("song.mxm"))) + " bytes, 1 cue)\n");
  // At speed 3 row 4 starts on tick 12, about 0.24 s in at BPM 125, well inside the 2 seconds
  // asked for.
  const auto syncs = run("syncs song.mxm --seconds 2");
  // The match starts at the comma after the seconds column, so the exact time is not pinned, only
  // order, row and value.
  EXPECT_NE(syncs.out.find(",0,4,9\n"), std::string::npos) << syncs.out;
}

TEST_F(TrackerCommands, ImportOfADamagedFileSaysWhatIsWrongAndWritesNothingAndOfACutOneSaysWhatIsMissing) {
  std::vector<std::uint8_t> bytes = tracker::write_xm(xm_test::song());
  // Offset 68 is the low byte of the XM header's 16-bit channel count. The high byte is already 0,
  // as song() has 2 channels, so the count becomes 0.
  bytes[68] = 0;  // no channels
  write("bad.xm", bytes);
  auto r = run("import bad.xm -o out.mxm");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "vrede-tool: bad.xm: has 0 channels (1 to 128 are read)\n");
  EXPECT_TRUE(no_output("out.mxm"));

  // Cut short, as players take it: what is there, the rest silent, said.
  bytes = tracker::write_xm(xm_test::song());
  // The sample data end the file: the fixture's 8-bit square of 64 points takes 64 bytes, and 64 -
  // 10 leaves the 54 named in the message. The import still succeeds without --lossy.
  bytes.resize(bytes.size() - 10);
  write("cut.xm", bytes);
  r = run("import cut.xm -o cut.mxm");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("cut.xm: cut short: instrument 1 sample 0 has 54 of its 64 bytes of data before the file ends; "
                       "the rest plays as silence\n"),
            std::string::npos)
      << r.out;
  EXPECT_FALSE(no_output("cut.mxm"));

  write("notes.txt", std::string("no song, only words"));
  // --lossy does not help when no reader recognises the file. The message quotes its first 16
  // characters, which is why it stops at "wo".
  r = run("import notes.txt -o out.mxm --lossy");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "vrede-tool: notes.txt: is not a tracker song that any reader takes (it begins with \"no song, only wo\")\n");
  EXPECT_TRUE(no_output("out.mxm"));

  r = run("import missing.xm -o out.mxm");
  EXPECT_EQ(r.status, 1);
  // Only the file's name is looked for, so the reason given for the failed open may be worded
  // freely.
  EXPECT_NE(r.out.find("missing.xm"), std::string::npos);
  EXPECT_TRUE(no_output("out.mxm"));
}

TEST_F(TrackerCommands, LossesAreListedOneLinePerKindAndLossyConvertsAnyway) {
  tracker::XmSong s = xm_test::song(2, 8);
  xm_test::cell(s, 0, 0, 0) = {.note = 49, .instrument = 1, .effect = 29, .param = 0x11};  // T: tremor
  xm_test::cell(s, 0, 1, 0) = {.effect = 21, .param = 3};                                  // L: envelope position
  xm_test::cell(s, 0, 2, 1) = {.volume = 0x58};
  write("song.xm", tracker::write_xm(s));
  auto r = run("import song.xm -o out.mxm");
  EXPECT_EQ(r.status, 1);
  // The two effect cells share one line that gives the first one's place, marked "first:". A kind
  // with a single case gives its place without that word. The closing line follows once, after all
  // kinds.
  EXPECT_EQ(r.out,
            "vrede-tool: song.xm: 2 effect cells have no MXM meaning (first: pattern 0, row 0, channel 0: effect T11)\n"
            "vrede-tool: song.xm: 1 volume-column value has no MXM meaning (pattern 0, row 2, channel 1: volume byte 0x58)\n"
            "vrede-tool: song.xm: holds what an MXM cannot (--lossy converts it anyway, dropping or clipping that)\n");
  EXPECT_TRUE(no_output("out.mxm"));
  r = run("import song.xm -o out.mxm --lossy");
  EXPECT_EQ(r.status, 0) << r.out;
  // With --lossy the same loss line is printed, now ending in what was done about it, and the
  // status becomes 0.
  EXPECT_NE(r.out.find("effect T11): left out\n"), std::string::npos) << r.out;
  EXPECT_TRUE(fs::exists(path("out.mxm")));
}

TEST_F(TrackerCommands, ABadCueIsNamedWithItsFileAndLine) {
  write("song.xm", tracker::write_xm(xm_test::song(2, 8)));
  write("cues.txt", "0:2 5\n0:9 6\n");
  auto r = run("import song.xm -o out.mxm --syncs cues.txt");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "vrede-tool: cues.txt: line 2: order 0 row 9: pattern 0 has rows 0 to 7\n");
  EXPECT_TRUE(no_output("out.mxm"));
  write("cues.txt", "0:2 five\n");
  r = run("import song.xm -o out.mxm --syncs cues.txt");
  EXPECT_EQ(r.out, "vrede-tool: cues.txt: line 1: the value \"five\" is not 0..255\n");
}

TEST_F(TrackerCommands, ExportWritesTheSongAndItsCues) {
  tools::Module m;
  m.channels = 2;
  m.instruments.push_back(tools::Instrument::single(tools::Sample::square8(32, 16)));
  tools::Pattern p{8};
  p.put(0, {.channel = 0, .note = tools::note("C-4"), .instrument = 1});
  p.put(3, {.channel = 1, .effect = tools::effect::S, .param = 21});
  m.patterns = {p};
  // The pattern plays at two orders, so its single S cell at row 3 has to come out as two cues,
  // 0:3 and 1:3.
  m.orders = {0, 0};
  write("song.mxm", m.build());
  auto r = run("export song.mxm -o song.xm --cues song.cues");
  EXPECT_EQ(r.status, 0) << r.out;
  std::ifstream cues(path("song.cues"));
  const std::string text{std::istreambuf_iterator<char>(cues), std::istreambuf_iterator<char>()};
  // Drops the heading line, which is checked separately to start with #. Without any newline, npos
  // + 1 wraps to 0 and the whole text is compared.
  EXPECT_EQ(text.substr(text.find('\n') + 1), "0:3 21\n1:3 21\n");
  EXPECT_EQ(text[0], '#');

  // Without its sync values: the S cell goes, the note stays.
  r = run("export song.mxm -o plain.xm --no-syncs");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("without its sync values"), std::string::npos) << r.out;
  // An assertion that stops the test, since the two runs after it read plain.mxm.
  ASSERT_EQ(run("import plain.xm -o plain.mxm").status, 0);
  // Only the column heading is left, so no sync value survived the way through the XM.
  EXPECT_EQ(run("syncs plain.mxm").out, "seconds,order,row,sync\n");
  EXPECT_NE(run("inspect plain.mxm --order 0").out.find("C-4"), std::string::npos);

  write("bad.mxm", std::string("MXM"));
  r = run("export bad.mxm -o bad.xm");
  EXPECT_EQ(r.status, 1);
  // rfind with position 0 can match only at the very start, so this is a prefix test and the
  // message may go on with details.
  EXPECT_EQ(r.out.rfind("vrede-tool: bad.mxm: not an MXM module", 0), 0u) << r.out;
  EXPECT_TRUE(no_output("bad.xm"));
}

}  // namespace
