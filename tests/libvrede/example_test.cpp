// examples/play.c built against a test install of the library, with
// nothing but what pkg-config gives for the installed vrede: its WAV is
// vrede-tool render's, byte for byte, for a module and for an XM song
// (both import it in memory), and a damaged module or a text file is an
// error.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "player/image_check.h"
#include "tests/support/test_folder.h"
#include "tests/support/tool_process.h"
#include "tools/writers/mxm_builder.h"

namespace fs = std::filesystem;

namespace {

using tool_process::file_bytes;

// Strips newlines and spaces from the end only. The results are pasted into later shell commands,
// where the newline ending pkg-config's output would cut the command in two: "-lvrede \n" becomes
// "-lvrede".
std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

// Twenty channels: the card then makes 30870 frames a second, so the WAV's
// 44100 come through the resampler.
tools::Module twenty_channels() {
  using namespace tools;
  Module m;
  m.channels = 20;
  m.speed = 3;
  m.instruments.push_back(Instrument::single(Sample::square16(512, 40)));
  Pattern p{16};
  // Seven notes, on channels 0, 3, ... 18, each pitched c above C-3. The modulo keeps the row
  // inside the 16-row pattern: channel 18 lands on row 2, the others on the row of their own
  // number.
  for (std::uint8_t c = 0; c < 20; c += 3)
    p.put(c % 16, {.channel = c, .note = static_cast<std::uint8_t>(note("C-3") + c), .instrument = 1});
  m.patterns.push_back(p);
  return m;
}

// The library's component installed into a prefix, and play.c compiled
// against it; each test makes its own (ctest runs each in a process of its own).
class Example : public ::testing::Test {
 protected:
  // The steps feed each other: install, ask pkg-config about the installed files, compile with its
  // answer. A fatal assertion here makes GoogleTest skip the test body, so no test runs with an
  // empty play.
  void SetUp() override {
    prefix = dir / "prefix";
    const auto install = tool_process::run_shell("cmake --install " + tool_process::build_dir().string() +
                                                 " --prefix " + prefix.string() + " --component library 2>&1");
    ASSERT_EQ(install.status, 0) << install.out;
    // The assignment stands before the program's name, so it holds for that one command. Both
    // directories are listed because the library directory may be plain lib or the multiarch one.
    const std::string pkg_config =
        "PKG_CONFIG_PATH=" + (prefix / "lib" / "pkgconfig").string() + ":" +
        (prefix / "lib" / "x86_64-linux-gnu" / "pkgconfig").string() + " " + VREDE_PKG_CONFIG;
    const auto flags = tool_process::run_shell(pkg_config + " --cflags --libs vrede");
    ASSERT_EQ(flags.status, 0) << flags.out;
    link_flags = trimmed(flags.out);
    libdir = trimmed(tool_process::run_shell(pkg_config + " --variable=libdir vrede").out);
    play = (dir / "play").string();
    // Warnings are errors under C99, so one raised in play.c fails every test of the fixture. The
    // link flags follow the source, as linkers resolve symbols from left to right, and the rpath
    // lets play find the shared library in the prefix at run time.
    const auto compile = tool_process::run_shell(std::string(VREDE_C_COMPILER) + " -std=c99 -Wall -Wextra -Werror " +
                                                 VREDE_EXAMPLE_FLAGS + " " + VREDE_EXAMPLE_SOURCE + " " + link_flags +
                                                 " -Wl,-rpath," + libdir + " -o " + play + " 2>&1");
    ASSERT_EQ(compile.status, 0) << compile.out;
  }

  fs::path write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    fs::path path = dir / name;
    // The stream is a temporary: it is flushed and closed at the end of this statement, before a
    // caller hands the path to another process.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
  }

  // Must stay declared before dir, which is bound from it: members are initialised in declaration
  // order.
  const test_support::TempFolder folder = test_support::test_folder("vrede-example");
  const fs::path& dir = folder.path();
  fs::path prefix;
  std::string link_flags, libdir, play;
};

}  // namespace

TEST_F(Example, TheInstallHoldsTheLibraryItsHeaderAndAPkgConfigFileThatNamesThem) {
  EXPECT_NE(link_flags.find("-lvrede"), std::string::npos) << link_flags;
  // Ties the flags to this test's prefix; a copy of the library installed elsewhere on the host
  // would give another path.
  EXPECT_NE(link_flags.find("-I" + prefix.string()), std::string::npos) << link_flags;
  EXPECT_TRUE(fs::exists(prefix / "include" / "vrede.h"));
  EXPECT_TRUE(fs::exists(fs::path(libdir) / "libvrede.so"));

  // Staged under DESTDIR for a package, the files land below it and the
  // pkg-config file still finds them from where it lies.
  const fs::path stage = dir / "stage";
  const auto staged = tool_process::run_shell("DESTDIR=" + stage.string() + " cmake --install " +
                                              tool_process::build_dir().string() +
                                              " --prefix /opt/vrede --component library 2>&1");
  ASSERT_EQ(staged.status, 0) << staged.out;
  EXPECT_TRUE(fs::exists(stage / "opt/vrede/include/vrede.h"));
  const auto found = tool_process::run_shell("PKG_CONFIG_PATH=" + (stage / "opt/vrede/lib/pkgconfig").string() +
                                             " " + VREDE_PKG_CONFIG + " --cflags vrede");
  // The path climbs two levels from lib/pkgconfig to opt/vrede. A file with the install prefix
  // written into it would answer -I/opt/vrede/include, without the stage.
  EXPECT_EQ(trimmed(found.out), "-I" + (stage / "opt/vrede/lib/pkgconfig/../../include").string());
}

TEST_F(Example, PlayWritesWhatVredeToolRenderWrites) {
  const std::string tool = tool_process::program("vrede-tool");
  const fs::path twenty = write("twenty.mxm", twenty_channels().build()), xm = dir / "twenty.xm";
  // The XM song is made from the same twenty-channel module, so the third case needs no song file
  // of its own.
  const auto exported = tool_process::run_shell(tool + " export " + twenty.string() + " -o " + xm.string() + " 2>&1");
  ASSERT_EQ(exported.status, 0) << exported.out;
  struct Case {
    const char* what;
    fs::path module;
  };
  const Case cases[] = {
      {"the default song", tool_process::default_data_dir() / "vrede.mxm"},
      {"twenty channels, resampled", twenty},
      {"an XM song, imported", xm},
  };
  for (const Case& c : cases) {
    // Every case reuses these two names. The fatal status checks below end the test at a failed
    // run, before a WAV left by the previous case could be compared.
    const fs::path played = dir / "played.wav", rendered = dir / "rendered.wav";
    const auto run = tool_process::run_shell(play + " " + c.module.string() + " " + played.string() + " 2>&1");
    ASSERT_EQ(run.status, 0) << c.what << ": " << run.out;
    const auto render =
        tool_process::run_shell(tool + " render " + c.module.string() + " -o " + rendered.string() + " 2>&1");
    ASSERT_EQ(render.status, 0) << c.what << ": " << render.out;
    const std::string a = file_bytes(played), b = file_bytes(rendered);
    // A 44-byte header and one second of 16-bit stereo at 44100 Hz make 176444 bytes. Requiring
    // more keeps two equal but empty files from passing.
    EXPECT_GT(a.size(), 44u + 4 * 44100u) << c.what;
    // Compared as a bool so that a failure prints the two sizes and not the binary contents.
    EXPECT_TRUE(a == b) << c.what << ": " << a.size() << " bytes against " << b.size();
    EXPECT_FALSE(fs::exists(dir / "played.wav.part")) << c.what;
  }
}

TEST_F(Example, ADamagedModuleOrATextFileIsAnErrorAndLeavesNoFile) {
  std::vector<std::uint8_t> image = twenty_channels().build();
  // The first third keeps the start of the module, so play still takes it for one and reports the
  // player's refusal, not the message for foreign files checked further down.
  image.resize(image.size() / 3);
  const fs::path module = write("damaged.mxm", image);
  const fs::path out = dir / "damaged.wav";
  const auto run = tool_process::run_shell(play + " " + module.string() + " " + out.string() + " 2>&1");
  EXPECT_EQ(run.status, 1);
  // The whole output is compared, stderr included, so play may print nothing else. The reason
  // comes from calling the player's check on the same cut bytes.
  EXPECT_EQ(run.out, "play: " + module.string() + ": the player refuses the module: " +
                         player::module_image_problem(image.data(), image.size()) + "\n");
  EXPECT_FALSE(fs::exists(out));
  EXPECT_FALSE(fs::exists(dir / "damaged.wav.part"));

  const fs::path text = write("notes.txt", {'C', '-', '4', '\n'});
  const auto refused = tool_process::run_shell(play + " " + text.string() + " " + out.string() + " 2>&1");
  EXPECT_EQ(refused.status, 1);
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test; the import's own reason follows and is left open.
  EXPECT_EQ(refused.out.rfind("play: " + text.string() + ": not an MXM module, nor a song the import takes: ", 0), 0u)
      << refused.out;
  EXPECT_FALSE(fs::exists(out));

  const auto missing = tool_process::run_shell(play + " " + (dir / "none.mxm").string() + " " + out.string() + " 2>&1");
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.out.find("none.mxm: cannot open"), std::string::npos) << missing.out;
  // Called without arguments, play exits with 2, which sets wrong usage apart from the 1 of a file
  // it cannot play.
  EXPECT_EQ(tool_process::run_shell(play + " 2>&1").status, 2);
}
