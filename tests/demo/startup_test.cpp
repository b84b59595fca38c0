// The program's start: module loading and its failures, and a fatal error
// during the show stopping the music first.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "demo/main.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/gf1.h"
#include "platform/machine.h"
#include "platform/pit.h"
#include "platform/vga.h"
#include "player/player.h"
#include "tests/gfx/gfx_fixture.h"
#include "tools/writers/mxm_builder.h"

namespace {

namespace fs = std::filesystem;

platform::MachineConfig config_in(const fs::path& root, bool card) {
  platform::MachineConfig c;
  c.card = card;
  c.echo_console = false;
  c.data_root = root;
  return c;
}

void write(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> small_module() {
  tools::Module m;
  m.channels = 2;
  m.instruments.push_back(tools::Instrument::single(tools::Sample::square8(256, 32)));
  tools::Pattern p{16};
  p.put(0, {.channel = 0, .note = tools::note("C-4"), .instrument = 1});
  m.patterns.push_back(p);
  return m.build();
}

}  // namespace

TEST(Startup, AMissingModuleEndsWithItsMessageBeforeTheMusicStarts) {
  gfx_test::TempDir dir;
  platform::Machine machine(config_in(dir.path(), true));
  player::player_reset_state();
  platform::FarPointer bios = machine.vector(8);
  EXPECT_EQ(machine.run(demo::program_main), 1);
  EXPECT_EQ(machine.console().output(), "Loading mod.\nCould not open module file.");
  EXPECT_EQ(machine.vga().mode(), 3);
  EXPECT_EQ(machine.vector(8), bios);  // the timer was never taken over
  // The mode set cleared the screen, so the message stands alone at the top.
  const std::uint8_t* cells = machine.vga().text_cells();
  EXPECT_EQ(cells[0], 'C');
  EXPECT_EQ(cells[2 * 80], ' ');
}

TEST(Startup, AModuleThePlayerRefusesEndsWithAMessageNamingTheFile) {
  gfx_test::TempDir dir;
  std::vector<std::uint8_t> module = small_module();
  module[3] = 1;  // "MXM" and a non-zero fourth byte
  write(dir.path() / "data" / "vrede.mxm", module);
  platform::Machine machine(config_in(dir.path(), false));
  player::player_reset_state();
  EXPECT_EQ(machine.run(demo::program_main), 1);
  EXPECT_EQ(machine.console().output(), "Loading mod.\nModule file not usable, not MXM or damaged(data\\vrede.mxm)");
}

TEST(Startup, AFatalErrorDuringTheShowStopsTheMusicFirst) {
  gfx_test::TempDir dir;
  write(dir.path() / "data" / "vrede.mxm", small_module());
  // No pictures: the first picture the script reads is missing.
  platform::Machine machine(config_in(dir.path(), true));
  player::player_reset_state();
  platform::FarPointer bios = machine.vector(8);
  EXPECT_EQ(machine.run(demo::program_main), 1);
  const std::string& out = machine.console().output();
  EXPECT_EQ(out.rfind("Loading mod.\n", 0), 0u);
  EXPECT_NE(out.find("(data\\vasko.pcx)"), std::string::npos) << out;
  EXPECT_EQ(machine.vector(8), bios);  // the timer is given back
  EXPECT_EQ(machine.pit().reload(), 65536u);
  EXPECT_EQ(machine.gf1()->active_voices(), 14u);  // the card reset to 14 silent voices
}
