// vrede-tool's trace and syncs commands, run as a user runs them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/writers/mxm_builder.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tool_process.h"

namespace fs = std::filesystem;

namespace {

using tool_process::tool;

using tool_process::run_both;
using tool_process::run_quiet;

// Runs vrede-tool through the shell on a small song written by the fixture, on broken files and on
// the default song, and checks exit statuses, printed lines and written files. Times are counts of
// the PIT at 1193182 Hz: the fixture's song has its first tick at 65536 and the next ones 23868
// apart, about 50 a second, and the expected times follow from that. Of the statuses expected, 0
// is success, 2 a command line refused and 1 a failure with the input or the output.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) result.push_back(line);
  return result;
}

// Gives each test a song.mxm whose rows have known times: at speed 2 a row lasts two ticks, so row
// 0 is read at tick 1, row 1 at tick 3 and row 3 at tick 7. Changing the speed or the rows here
// moves the times and lines that the tests expect.
class ModuleCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    using namespace tools;
    Module m;
    m.channels = 2;
    m.speed = 2;
    m.instruments.push_back(Instrument::single(Sample::square8(64, 16)));
    Pattern p{8};
    // The note is on channel 0 alone and the sync values on channel 1 alone: 5 at row 1 and 9 at
    // row 3. Row 2 is left empty, so syncs can be seen to list changes and not rows.
    p.put(0, {.channel = 0, .note = note("C-4"), .instrument = 1});
    p.put(1, {.channel = 1, .effect = effect::S, .param = 5});
    p.put(3, {.channel = 1, .effect = effect::S, .param = 9});
    m.patterns.push_back(p);
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(m.build().data()),
                                                 static_cast<std::streamsize>(m.build().size()));
  }
  const test_support::TempFolder folder{"vrede-cmd"};
  const fs::path file = folder.path() / "song.mxm";
};

}  // namespace

TEST_F(ModuleCommands, TracePrintsOneLinePerTickWithAHeader) {
  auto [out, status] = run_quiet(tool() + " trace " + file.string() + " --ticks 3 --channels 0");
  ASSERT_EQ(status, 0);
  auto rows = lines(out);
  ASSERT_EQ(rows.size(), 4u);
  // rfind with position 0 can match only at the start, so this tests a prefix and leaves the later
  // columns open.
  EXPECT_EQ(rows[0].rfind("time,order,row,tick,speed,timer_period,sync_value,ch0_tick_pitch,", 0), 0u);
  // The first tick, 65536 counts after the start, reads row 0 and strikes the note.
  EXPECT_EQ(rows[1].rfind("65536,0,0,0,2,23868,0,0,128,", 0), 0u) << rows[1];
  EXPECT_EQ(rows[2].rfind(std::to_string(65536 + 23868) + ",0,0,1,", 0), 0u) << rows[2];
}

TEST_F(ModuleCommands, SyncsListsEachChange) {
  auto [out, status] = run_quiet(tool() + " syncs " + file.string());
  ASSERT_EQ(status, 0);
  auto rows = lines(out);
  ASSERT_GE(rows.size(), 3u);
  EXPECT_EQ(rows[0], "seconds,order,row,sync");
  // Row 1 is read at tick 3: 65536 + 2 * 23868 counts.
  char expected[64];
  // 113272 counts are 0.0949 s, printed with three decimals, so the line expected is 0.095,0,1,5.
  std::snprintf(expected, sizeof expected, "%.3f,0,1,5", (65536 + 2 * 23868) / 1193182.0);
  EXPECT_EQ(rows[1], expected);
  // The last six characters are order 0, row 3 and sync 9; the time before them is not compared.
  EXPECT_EQ(rows[2].substr(rows[2].size() - 6), ",0,3,9");
}

// A song where a module is asked for is imported in memory, as import
// writes it, with one line on standard error that says so: every command
// that plays or lists a module gives what it gives for the imported module.
TEST_F(ModuleCommands, ASongIsImportedInMemorySayingSoInOneLine) {
  const fs::path xm = folder.path() / "song.xm", imported = folder.path() / "imported.mxm";
  // The song is exported from the fixture's module and then imported to a file, which is the
  // reference that the import in memory is held against.
  ASSERT_EQ(run_quiet(tool() + " export " + file.string() + " -o " + xm.string()).status, 0);
  ASSERT_EQ(run_quiet(tool() + " import " + xm.string() + " -o " + imported.string()).status, 0);
  const fs::path said = folder.path() / "said.txt";
  for (const std::string command : {"trace FILE --ticks 40 --card", "syncs FILE", "inspect FILE --patterns",
                                    "render FILE -o OUT --seconds 2"}) {
    SCOPED_TRACE(command);
    // Puts the paths in for FILE and, where the command has one, OUT. The two runs get different
    // output names, so the second does not overwrite the WAV file of the first.
    auto with = [&](const fs::path& module, const char* out) {
      std::string line = command;
      line.replace(line.find("FILE"), 4, module.string());
      if (auto at = line.find("OUT"); at != std::string::npos) line.replace(at, 3, (folder.path() / out).string());
      return line;
    };
    // Standard error goes to a file of its own, truncated by each run, so standard output can be
    // compared by itself and the note can be compared whole: an extra line would fail.
    const auto from_song = tool_process::run_shell(tool() + " " + with(xm, "song.wav") + " 2>" + said.string());
    const auto from_module = run_quiet(tool() + " " + with(imported, "module.wav"));
    EXPECT_EQ(from_song.status, 0);
    EXPECT_EQ(from_module.status, 0);
    EXPECT_EQ(tool_process::file_bytes(said), "vrede-tool: note: " + xm.string() +
                                                  ": not a module: imported in memory from XM as `vrede-tool "
                                                  "import --lossy --fit` does\n");
    std::string song_out = from_song.out, module_out = from_module.out;
    if (command.rfind("inspect", 0) == 0) song_out.replace(0, xm.string().size(), imported.string());  // the name it lists
    EXPECT_EQ(song_out, module_out);
    if (command.rfind("render", 0) == 0) {
      EXPECT_EQ(tool_process::file_bytes(folder.path() / "song.wav"), tool_process::file_bytes(folder.path() / "module.wav"));
    }
  }
  // A file that is neither says what it seems to be.
  const fs::path text = folder.path() / "notes.txt";
  std::ofstream(text) << "hello";
  const auto r = run_both(tool() + " syncs " + text.string());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.rfind("vrede-tool: " + text.string() + ": not an MXM module, nor a song the import takes: ", 0), 0u)
      << r.out;
}

TEST_F(ModuleCommands, LengthsAndCountsOutsideTheirRangeAreRefused) {
  // A run that does not end by itself is cut by `timeout` (status 124);
  // the message is on standard error.
  struct Case {
    const char* arguments;
    const char* named;  // what the message names
    int status;         // 2 for a wrong command line, 1 for what the module cannot do
  };
  // Channels count from 0 and the module has two, so 2 is the first number past the end.
  // 18446744073709551615 is 2^64 - 1, which -1 turns into when taken as an unsigned 64-bit number.
  for (const Case& c :
       {Case{"trace FILE --seconds -1", "--seconds -1", 2}, Case{"trace FILE --seconds nan", "--seconds nan", 2},
        Case{"trace FILE --seconds 0", "--seconds 0", 2}, Case{"trace FILE --seconds 1e30", "--seconds 1e30", 2},
        Case{"syncs FILE --seconds 0", "--seconds 0", 2}, Case{"trace FILE --ticks -1", "--ticks", 2},
        Case{"trace FILE --ticks 0", "--ticks", 2}, Case{"trace FILE --channels 2", "channels 0 to 1", 1},
        Case{"render FILE -o OUT.wav --loops -1", "--loops", 2},
        Case{"render FILE -o OUT.wav --loops 18446744073709551615", "--loops", 2}}) {
    std::string arguments = c.arguments;
    arguments.replace(arguments.find("FILE"), 4, file.string());
    if (auto out = arguments.find("OUT"); out != std::string::npos) arguments.replace(out, 3, file.string());
    auto [text, status] = run_both("{ timeout 60 " + tool() + " " + arguments + " >/dev/null; }");
    EXPECT_EQ(status, c.status) << c.arguments << ": " << text;
    EXPECT_NE(text.find(c.named), std::string::npos) << c.arguments << ": " << text;
  }
}

TEST_F(ModuleCommands, ShortRunsAndTimesInMinutes) {
  // Ticks at 65536, 89404, 113272 and 137140 counts; 0:00.1 is 119318.
  auto [tenth, tenth_status] = run_quiet(tool() + " trace " + file.string() + " --seconds 0:00.1");
  EXPECT_EQ(tenth_status, 0);
  // The ticks at 65536, 89404 and 113272 fall before 119318 and the one at 137140 does not: three
  // lines and the header.
  EXPECT_EQ(lines(tenth).size(), 4u) << tenth;
  // Shorter than the first tick: the header alone.
  auto [none, none_status] = run_quiet(tool() + " trace " + file.string() + " --seconds 0.01 --channels 1");
  EXPECT_EQ(none_status, 0);
  EXPECT_EQ(lines(none).size(), 1u) << none;
  EXPECT_EQ(none.rfind("time,order,row,tick,speed,timer_period,sync_value,ch1_tick_pitch,", 0), 0u) << none;
}

TEST_F(ModuleCommands, PortCostStretchesTheTicks) {
  // Without a cost, tick 1 at 65536 and a tick every 23868 counts; with one,
  // the handler's own port accesses come before it reloads the PIT, so the
  // first tick and every later period come later.
  auto [plain, plain_status] = run_quiet(tool() + " trace " + file.string() + " --ticks 3");
  auto [slow, slow_status] = run_quiet(tool() + " trace " + file.string() + " --ticks 3 --port-cost 20");
  ASSERT_EQ(plain_status, 0);
  ASSERT_EQ(slow_status, 0);
  // Reads the first column. std::stoull throws on a word, so it must not be given the header,
  // which is row 0.
  auto time_of = [](const std::string& line) { return std::stoull(line.substr(0, line.find(','))); };
  const auto p = lines(plain), s = lines(slow);
  ASSERT_EQ(p.size(), 4u);
  ASSERT_EQ(s.size(), 4u);
  EXPECT_EQ(time_of(p[1]), 65536u);
  EXPECT_EQ(time_of(p[2]) - time_of(p[1]), 23868u);
  // Only the direction is tested, since the amount depends on how many port accesses the handler
  // makes.
  EXPECT_GT(time_of(s[1]), 65536u);
  EXPECT_GT(time_of(s[2]) - time_of(s[1]), 23868u);
  EXPECT_EQ(run_quiet(tool() + " trace " + file.string() + " --port-cost 5000").status, 2);
}

TEST(ToolCommandLine, AWordThatNamesNoCommandIsSaidSo) {
  auto [text, status] = run_both(tool() + " rendr song.mxm");
  EXPECT_EQ(status, 2);
  // The match ends at inspect, so the commands listed after it are not checked here.
  EXPECT_NE(text.find("vrede-tool: no command 'rendr'; the commands are check, contact-sheet, export, import, inspect"), std::string::npos)
      << text;
}

TEST_F(ModuleCommands, OutputThatCannotBeWrittenIsAnError) {
  for (const char* command : {"trace", "syncs", "inspect"}) {
    // Every write to /dev/full fails with no space left. A buffered stream may report that only
    // when it is flushed, so a tool that checked its single prints alone could still exit with 0.
    auto [text, status] = run_both("{ " + tool() + " " + command + " " + file.string() + " >/dev/full; }");
    EXPECT_EQ(status, 1) << command;
    EXPECT_NE(text.find("standard output"), std::string::npos) << command << ": " << text;
  }
}

TEST(ModuleCommandsErrors, AFileThatIsNotAModuleIsNamedWithWhatIsWrong) {
  const test_support::TempFolder folder("vrede-bad");
  fs::path bad = folder.path() / "bad.mxm";
  fs::path wav = bad.string() + ".wav";
  tools::Module m;
  m.patterns.push_back(tools::Pattern{4});
  const std::vector<std::uint8_t> whole = m.build();
  struct Case {
    std::string bytes;
    const char* what;  // the image check's words for it
  };
  // The second case keeps the first 40 bytes of a module that was built whole, so its start is
  // right and only its length is wrong.
  for (const Case& c : {Case{"not a module", "not an MXM module"},
                        Case{std::string(whole.begin(), whole.begin() + 40), "cut short"}}) {
    std::ofstream(bad, std::ios::binary) << c.bytes;
    for (const std::string& command : {std::string("syncs"), std::string("trace"), "render -o " + wav.string()}) {
      auto [out, status] = run_both(tool() + " " + command + " " + bad.string());
      EXPECT_EQ(status, 1) << command;
      EXPECT_NE(out.find(bad.string() + ": "), std::string::npos) << command << ": " << out;
      EXPECT_NE(out.find(c.what), std::string::npos) << command << ": " << out;
    }
  }
  // None of the failed renders above may leave an output file behind, not even an empty one.
  EXPECT_FALSE(fs::exists(wav));
}

// The default song goes through the module tools as any module does.
TEST(ModuleCommandsOnTheDefaultSong, TraceSyncsAndRenderTakeIt) {
  fs::path song = tool_process::default_data_dir() / "vrede.mxm";
  ASSERT_TRUE(fs::exists(song));
  auto [trace, trace_status] = run_quiet(tool() + " trace " + song.string() + " --seconds 5");
  EXPECT_EQ(trace_status, 0);
  EXPECT_GT(lines(trace).size(), 200u);  // about 50 ticks a second
  auto [syncs, syncs_status] = run_quiet(tool() + " syncs " + song.string());
  EXPECT_EQ(syncs_status, 0);
  // The sync is the last column, so the newline keeps an order or a row of 112 from matching.
  EXPECT_NE(syncs.find(",112\n"), std::string::npos);
  const test_support::TempFolder folder("vrede-song");
  fs::path wav = folder.path() / "song.wav";
  EXPECT_EQ(run_quiet(tool() + " render " + song.string() + " -o " + wav.string() + " --seconds 3").status, 0);
  // A header of 44 bytes and 3 s of 44100 frames at four bytes each: 529244 bytes.
  EXPECT_EQ(fs::file_size(wav), 44u + 3u * 44100 * 4);
}
