// What vrede and vrede-tool have in common on the command line: the version,
// the parser's messages, the checks of output names, and help examples that
// work as printed.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "tests/support/temp_folder.h"
#include "tests/support/tool_process.h"
#include "vrede_version.h"

namespace fs = std::filesystem;

namespace {

std::string vrede() { return tool_process::program("vrede"); }
using tool_process::tool;

class CommandLine : public ::testing::Test {
 protected:
  // Runs `command` in the scratch folder; both output streams.
  tool_process::CommandRun here(const std::string& command) {
    return tool_process::run_shell("cd '" + dir.string() + "' && " + command + " 2>&1");
  }
  const test_support::TempFolder folder{"vrede-cli"};
  const fs::path& dir = folder.path();
};

TEST_F(CommandLine, BothProgramsTellTheOneVersion) {
  for (const char* flag : {" --version", " -V"}) {
    EXPECT_EQ(here(vrede() + flag).out, std::string("vrede ") + VREDE_VERSION + "\n");
    EXPECT_EQ(here(tool() + flag).out, std::string("vrede-tool ") + VREDE_VERSION + "\n");
  }
}

// `help` is --help, `help COMMAND` the command's --help.
TEST_F(CommandLine, HelpIsACommand) {
  const auto help = here(tool() + " help");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out, here(tool() + " --help").out);
  const auto render = here(tool() + " help render");
  EXPECT_EQ(render.status, 0);
  EXPECT_EQ(render.out, here(tool() + " render --help").out);
  EXPECT_NE(render.out.find("--loops"), std::string::npos) << render.out;
  EXPECT_EQ(here(tool() + " help bogus").status, 2);
}

TEST_F(CommandLine, TheParsersMessagesCarryTheProgramsName) {
  struct Case {
    std::string command, prefix;
    int status;
  } cases[] = {
      {vrede() + " --bogus", "vrede: ", 2},
      {vrede() + " --scale x", "vrede: ", 2},
      {tool() + " render", "vrede-tool: ", 2},
      {tool() + " syncs a.mxm --seconds 1 --bogus", "vrede-tool: ", 2},
      {tool() + " bogus", "vrede-tool: no command 'bogus'", 2},
      {tool() + " render a.mxm -o a.wav --seconds 0", "vrede-tool: --seconds 0: give a length above 0", 2},
      {tool() + " render a.mxm -o a.mp3", "vrede-tool: a.mp3: a sound file's name must end in .wav or .flac", 2},
      // Past the longest time, the message gives the limit.
      {tool() + " render a.mxm -o a.wav --seconds 99999",
       "vrede-tool: --seconds 99999: too long; the longest is 24 hours (86400 seconds, \"1440:00\")", 2},
      {tool() + " syncs " + tool_process::default_data_dir().string() + "/vrede.mxm --seconds 1441:00", "vrede-tool: --seconds 1441:00: too long; the longest is 24 hours", 2},
      {vrede() + " --until 99999", "vrede: --until: '99999' is too long: the longest time is 24 hours", 2},
  };
  for (const auto& c : cases) {
    auto r = here(c.command);
    EXPECT_EQ(r.status, c.status) << c.command;
    EXPECT_EQ(r.out.rfind(c.prefix, 0), 0u) << c.command << ": " << r.out;
  }
}

TEST_F(CommandLine, EveryCommandThatWritesAFileChecksItsName) {
  const std::string data = tool_process::default_data_dir().string();
  struct Case {
    std::string command, message;
  } cases[] = {
      {tool() + " pcx2png " + data + "/vasko.pcx out.jpg", "out.jpg: a PNG picture's name must end in .png"},
      {tool() + " png2pcx in.png out.png", "out.png: a show picture's name must end in .pcx"},
      {tool() + " render " + data + "/vrede.mxm -o out.mp3", "out.mp3: a sound file's name must end in .wav or .flac"},
      {tool() + " contact-sheet out.jpg --data " + data, "out.jpg: a contact sheet's name must end in .png"},
      {tool() + " import in.png -o out.xm", "out.xm: an MXM module's name must end in .mxm"},
      {tool() + " export " + data + "/vrede.mxm -o out.mxm", "out.mxm: an XM song's name must end in .xm"},
      {vrede() + " --data " + data + " --wav out.mp3", "out.mp3: a sound file's name must end in .wav or .flac"},
      {vrede() + " --data " + data + " --video out.mkv", "out.mkv: a video file's name must end in .mp4"},
      {vrede() + " --data " + data + " --snapshot 1=out.jpg", "out.jpg: a snapshot's name must end in .png"},
  };
  fs::copy_file(data + "/vasko.pcx", dir / "in.png");  // any file: the name is refused before it is read
  for (const auto& c : cases) {
    auto r = here(c.command);
    EXPECT_NE(r.status, 0) << c.command;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << c.command << ": " << r.out;
  }
  for (const auto& entry : fs::directory_iterator(dir)) EXPECT_EQ(entry.path().filename(), "in.png");
}

TEST_F(CommandLine, HelpExamplesWorkAsPrinted) {
  // Each command's example, in the order that gives png2pcx the PNG that
  // pcx2png's example writes and import the song and cues that export's
  // example writes, run as printed with the default data named
  // as an installed vrede-tool would find it.
  const std::string env = "VREDE_DATA='" + tool_process::default_data_dir().string() + "' ";
  for (const char* command :
       {"contact-sheet", "inspect", "trace", "syncs", "check", "pcx2png", "png2pcx", "render", "export", "import"}) {
    SCOPED_TRACE(command);
    auto help = here(env + tool() + " " + command + " --help");
    ASSERT_EQ(help.status, 0);
    auto at = help.out.find("Example: vrede-tool ");
    ASSERT_NE(at, std::string::npos) << help.out;
    std::string example = help.out.substr(at + 9);
    example = example.substr(0, example.find('\n'));
    auto r = here(env + tool() + example.substr(std::string("vrede-tool").size()));
    EXPECT_EQ(r.status, 0) << example << ": " << r.out;
  }
  for (const char* written :
       {"sheet.png", "trace.csv", "vasko.png", "vasko.pcx", "vrede.flac", "vrede.xm", "vrede.cues", "mine.mxm"})
    EXPECT_TRUE(fs::exists(dir / written)) << written;

  // make-show's example names the user's own song and pictures; its help
  // tells how to make the song from the default one. Here the pictures are
  // the PNG that pcx2png's example wrote, 25 times.
  auto help = here(env + tool() + " make-show --help");
  ASSERT_EQ(help.status, 0);
  fs::create_directories(dir / "photos");
  for (int i = 1; i <= 25; ++i) fs::copy_file(dir / "vasko.png", dir / "photos" / ("photo" + std::to_string(i) + ".png"));
  for (const std::string start : {"\n  vrede-tool export ", "Example: vrede-tool make-show "}) {
    auto at = help.out.find(start);
    ASSERT_NE(at, std::string::npos) << start << help.out;
    std::string example = help.out.substr(at + start.find("vrede-tool"));
    example = example.substr(0, example.find('\n'));
    auto r = here(env + tool() + example.substr(std::string("vrede-tool").size()));
    EXPECT_EQ(r.status, 0) << example << ": " << r.out;
  }
  EXPECT_TRUE(fs::exists(dir / "myshow" / "cues.txt")) << "the sync values were placed";
}

}  // namespace
