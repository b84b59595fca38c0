// vrede-tool's trace and syncs commands, run as a user runs them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/lib/mxm_builder.h"

namespace fs = std::filesystem;

namespace {

std::string tool() {
  const char* build = std::getenv("VREDE_BUILD_DIR");
  return (fs::path(build ? build : ".") / "vrede-tool").string();
}

// Runs a command; its standard output and exit status.
std::pair<std::string, int> run(const std::string& command) {
  std::string out;
  std::FILE* p = ::popen((command + " 2>/dev/null").c_str(), "r");
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  int status = ::pclose(p);
  return {out, WEXITSTATUS(status)};
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) result.push_back(line);
  return result;
}

class ModuleCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    using namespace tools;
    Module m;
    m.channels = 2;
    m.speed = 2;
    m.instruments.push_back(Instrument::single(Sample::square8(64, 16)));
    Pattern p{8};
    p.put(0, {.channel = 0, .note = note("C-4"), .instrument = 1});
    p.put(1, {.channel = 1, .effect = effect::S, .param = 5});
    p.put(3, {.channel = 1, .effect = effect::S, .param = 9});
    m.patterns.push_back(p);
    file = fs::temp_directory_path() / ("vrede-cmd-" + std::to_string(::getpid()) + ".mxm");
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(m.build().data()),
                                                 static_cast<std::streamsize>(m.build().size()));
  }
  void TearDown() override { fs::remove(file); }
  fs::path file;
};

}  // namespace

TEST_F(ModuleCommands, TracePrintsOneLinePerTickWithAHeader) {
  auto [out, status] = run(tool() + " trace " + file.string() + " --ticks 3 --channels 0");
  ASSERT_EQ(status, 0);
  auto rows = lines(out);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].rfind("time,order,row,tick,speed,timer_period,sync_value,ch0_tick_pitch,", 0), 0u);
  // The first tick, 65536 counts after the start, reads row 0 and strikes the note.
  EXPECT_EQ(rows[1].rfind("65536,0,0,0,2,23868,0,0,128,", 0), 0u) << rows[1];
  EXPECT_EQ(rows[2].rfind(std::to_string(65536 + 23868) + ",0,0,1,", 0), 0u) << rows[2];
}

TEST_F(ModuleCommands, SyncsListsEachChange) {
  auto [out, status] = run(tool() + " syncs " + file.string());
  ASSERT_EQ(status, 0);
  auto rows = lines(out);
  ASSERT_GE(rows.size(), 3u);
  EXPECT_EQ(rows[0], "seconds,order,row,sync");
  // Row 1 is read at tick 3: 65536 + 2 * 23868 counts.
  char expected[64];
  std::snprintf(expected, sizeof expected, "%.3f,0,1,5", (65536 + 2 * 23868) / 1193182.0);
  EXPECT_EQ(rows[1], expected);
  EXPECT_EQ(rows[2].substr(rows[2].size() - 6), ",0,3,9");
}

TEST(ModuleCommandsErrors, AFileThatIsNotAModuleIsNamed) {
  fs::path bad = fs::temp_directory_path() / ("vrede-bad-" + std::to_string(::getpid()) + ".mxm");
  std::ofstream(bad) << "not a module";
  std::string command = tool() + " syncs " + bad.string() + " 2>&1";
  std::string out;
  std::FILE* p = ::popen(command.c_str(), "r");
  char buffer[1024];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  int status = WEXITSTATUS(::pclose(p));
  fs::remove(bad);
  EXPECT_EQ(status, 1);
  EXPECT_NE(out.find(bad.string()), std::string::npos) << out;
}

// The default song goes through the module tools as any module does.
TEST(ModuleCommandsOnTheDefaultSong, TraceSyncsAndRenderTakeIt) {
  const char* build = std::getenv("VREDE_BUILD_DIR");
  fs::path song = fs::path(build ? build : ".") / "data" / "vrede.mxm";
  ASSERT_TRUE(fs::exists(song));
  auto [trace, trace_status] = run(tool() + " trace " + song.string() + " --seconds 5");
  EXPECT_EQ(trace_status, 0);
  EXPECT_GT(lines(trace).size(), 200u);  // about 50 ticks a second
  auto [syncs, syncs_status] = run(tool() + " syncs " + song.string());
  EXPECT_EQ(syncs_status, 0);
  EXPECT_NE(syncs.find(",112\n"), std::string::npos);
  fs::path wav = fs::temp_directory_path() / ("vrede-song-" + std::to_string(::getpid()) + ".wav");
  EXPECT_EQ(run(tool() + " render " + song.string() + " -o " + wav.string() + " --seconds 3").second, 0);
  EXPECT_EQ(fs::file_size(wav), 44u + 3u * 44100 * 4);
  fs::remove(wav);
}
