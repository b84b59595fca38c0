// vrede-tool check on show folders: the default data, a show that waits for
// ever, a missing picture, pictures too large for the screen or for the
// show's one picture buffer,
// and a picture whose palette disagrees with the one it is shown in.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "tests/support/tool_process.h"
#include "tests/tools/show_folder_fixture.h"
#include "tools/writers/pcx_writer.h"

namespace show_test {
namespace {

namespace fs = std::filesystem;
using tool_process::program;
using tool_process::run_shell;

// Adds nothing to the fixture; the derived name gives these tests a suite of their own in the test
// output.
class ShowFolderCheck : public ShowFolderTest {};

// Writes an indexed picture whose size and palette the caller picks. ASSERT_TRUE needs a void
// function and on failure leaves just this helper, so the test goes on and reports what the tool
// says about the folder as it stands.
void write_picture(const fs::path& path, std::uint16_t width, std::uint16_t height, std::uint8_t tint) {
  // The cast comes before the product because two 16-bit values multiply as int, which 65535 x
  // 65535 would overflow.
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i % 251);
  std::array<std::uint8_t, 768> palette{};
  // Entries wrap modulo 256. Tint 1 shifts every palette byte by one against tint 0, enough for
  // the "palettes" case to disagree with ojoj.pcx.
  for (std::size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<std::uint8_t>(i * 3 + tint);
  std::string error;
  ASSERT_TRUE(tools::pcx_write_file(path, width, height, pixels.data(), palette, error)) << error;
}

// Each case makes one change to a fresh copy of the default data. Problems give status 1, while a
// mere warning, as in "palettes", leaves it 0. In "buffer", vasko.pcx shrinks to 200 x 160 = 32000
// pixels, so the 64000 of a full-screen picture no longer fit.
TEST_F(ShowFolderCheck, TellsWhetherTheShowPlaysToItsEndAndWhatStandsInTheWay) {
  const struct {
    const char* name;
    std::function<void(const fs::path&)> change;
    int status;
    std::vector<std::string> said;
  } cases[] = {
      {"default", [](const fs::path&) {}, 0,
       {"vrede.mxm and all 25 pictures are there and readable", "every picture fits the buffer sized by vasko.pcx",
        "in the colours of ojoj.pcx, palettes agree: spring.pcx", "  2:15.8  the show ends",
        "the show plays to its end, after 2:15.8"}},
      {"endless", [](const fs::path& d) { write_module(d / "vrede.mxm", song_without_syncs(4, 8)); }, 1,
       {"  0:00.0  sync 0  vasklogo.pcx fades in",
        "problem: waits for sync 1 after 0:00.9; the music never sets it, so the show would wait for ever",
        "the show will not play to its end (1 problem)"}},
      {"missing", [](const fs::path& d) { fs::remove(d / "tm.pcx"); }, 1,
       {"problem: tm.pcx is missing", "the show will not play to its end (1 problem)"}},
      // An empty module is read, and refused as the show refuses it.
      {"empty-module", [](const fs::path& d) { std::ofstream(d / "vrede.mxm", std::ios::trunc); }, 1,
       {"problem: vrede.mxm: ", "not an MXM module", "the show will not play to its end (1 problem)"}},
      {"wider", [](const fs::path& d) { write_picture(d / "brum.pcx", 330, 200, 0); }, 1,
       {"problem: brum.pcx: the show refuses it: \"Picture larger than 320x200"}},
      {"buffer", [](const fs::path& d) { write_picture(d / "vasko.pcx", 200, 160, 0); }, 1,
       {"problem: more pixels than vasko.pcx (200 x 160), which sizes the one picture buffer: vasklogo.pcx (320 x 200), "
        "dance1.pcx (320 x 200)"}},
      {"palettes", [](const fs::path& d) { write_picture(d / "love.pcx", 320, 200, 1); }, 0,
       {"warning: shown in the colours of ojoj.pcx but with palettes of their own, so they will look wrong: love.pcx",
        "the show plays to its end"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path data = copy_default_data(c.name);
    c.change(data);
    // Joining stderr to stdout lets the expected texts be found whichever stream the tool prints
    // them on.
    const auto run = run_shell(program("vrede-tool") + " check " + data.string() + " 2>&1");
    EXPECT_EQ(run.status, c.status) << run.out;
    // Each text is looked for on its own, so their order in the output is not checked.
    for (const std::string& text : c.said) EXPECT_NE(run.out.find(text), std::string::npos) << text << "\n" << run.out;
  }
}

}  // namespace
}  // namespace show_test
