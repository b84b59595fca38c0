// The whole show on the default data set, run headless on the emulated
// machine from start to closing: every picture appears on screen, the sync
// values arrive in the script's order, and the closing lines are printed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "demo/main.h"
#include "gfx/pcx.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/vga.h"
#include "player/player.h"
#include "tests/support/tool_process.h"

namespace fs = std::filesystem;

namespace {

const char* const kPictures[] = {
    "vasko",  "vasklogo", "dance1", "dance2", "dance3", "ojoj",  "spring", "spring2", "spring3",
    "spring4", "vasko1",  "brum",   "tm",     "tm1_2",  "tm2",   "elit1",  "elit2",   "elit3",
    "elit4",  "elit5",    "elit6",  "love",   "love2",  "love3", "love4"};

fs::path data_folder() { return tool_process::default_data_dir(); }

struct Picture {
  std::string name;
  std::vector<std::uint8_t> block;
};

}  // namespace

TEST(Show, RunsFromStartToClosingOnTheDefaultData) {
  fs::path data = data_folder();
  ASSERT_TRUE(fs::exists(data / "vrede.mxm")) << "the default data set is built into " << data;

  platform::MachineConfig config;
  config.echo_console = false;
  config.data_dir = data;
  platform::Machine machine(config);
  player::player_reset_state();

  // The pictures as our reader decodes them.
  std::vector<Picture> pictures;
  for (const char* name : kPictures) {
    std::string dos = std::string("data\\") + name + ".pcx";
    Picture p{name, std::vector<std::uint8_t>(gfx::pcx_picture_size(dos.c_str()))};
    gfx::pcx_load_picture(dos.c_str(), p.block.data(), static_cast<std::uint32_t>(p.block.size()));
    pictures.push_back(std::move(p));
  }

  std::map<std::string, bool> seen;
  std::map<std::string, int> first_sync;  // the sync value when a picture first appeared
  std::vector<int> syncs;
  bool shown_graphics = false, scroller_started = false;
  machine.vga().set_frame_sink([&](const platform::Frame& frame) {
    int sync = player::player_state.sync_value;
    if (syncs.empty() || syncs.back() != sync) syncs.push_back(sync);
    if (frame.mode != 0x13) return;
    shown_graphics = true;
    if (std::all_of(frame.dac, frame.dac + 768, [](std::uint8_t v) { return v == 0; })) return;
    for (const auto& p : pictures) {
      if (seen[p.name]) continue;
      unsigned w = gfx::picture_width(p.block.data()), h = gfx::picture_height(p.block.data());
      bool same = true;
      for (unsigned y = 0; y < h && same; ++y)
        same = std::memcmp(frame.pixels + y * 320, gfx::picture_pixels(p.block.data()) + y * w, w) == 0;
      if (same) {
        seen[p.name] = true;
        first_sync[p.name] = sync;
      }
    }
  });
  // The closing scroller waits for a key: press one a second after it starts.
  machine.keyboard().set_test_observer([&] {
    if (shown_graphics && !scroller_started && machine.vga().mode() == 3) {
      scroller_started = true;
      machine.schedule(machine.now() + platform::kPitHz, [&] { machine.keyboard().press({}); });
    }
  });
  machine.set_deadline(platform::seconds_to_counts(600));

  int status = machine.run(demo::program_main);

  EXPECT_EQ(status, 0);
  EXPECT_TRUE(scroller_started);
  for (const char* name : kPictures) EXPECT_TRUE(seen[name]) << name << ".pcx never appeared on screen";
  const std::string& out = machine.console().output();
  EXPECT_NE(out.find("Loading mod.\n"), std::string::npos);
  EXPECT_NE(out.find("starring: vorlig snarvika pelkrot domvel\ngriits till alla tulmorekar!\n"), std::string::npos);

  // Each scene came with the sync value the script waits for.
  const std::map<std::string, int> scene_sync = {
      {"vasklogo", 0}, {"dance1", 2},  {"dance2", 3},  {"dance3", 4},  {"ojoj", 8},    {"spring", 9},
      {"spring2", 10}, {"spring3", 11}, {"spring4", 12}, {"vasko1", 16}, {"brum", 17},   {"tm", 18},
      {"tm1_2", 19},   {"tm2", 20},    {"elit1", 32},  {"elit2", 33},  {"elit3", 34},  {"elit4", 35},
      {"elit5", 36},   {"elit6", 37},  {"love", 48},   {"love2", 49},  {"love3", 50},  {"love4", 51},
      {"vasko", 80}};
  for (const auto& [name, sync] : scene_sync) EXPECT_EQ(first_sync[name], sync) << name;

  // Every wait was met on the song's first pass: had the script missed a
  // value while busy, it would have waited for the song to come round.
  EXPECT_EQ(std::count(syncs.begin(), syncs.end(), 1), 1);

  // The script's waits: 1..8 in order, then 13, then 64 or more, and 112 at the end.
  auto position = [&](int value) {
    return std::find(syncs.begin(), syncs.end(), value) - syncs.begin();
  };
  for (int v = 1; v < 8; ++v) EXPECT_LT(position(v), position(v + 1)) << v;
  EXPECT_LT(position(8), position(13));
  auto first_high = std::find_if(syncs.begin(), syncs.end(), [](int v) { return v >= 64; }) - syncs.begin();
  EXPECT_LT(position(13), first_high);
  EXPECT_LT(first_high, position(112));
  EXPECT_LT(position(112), static_cast<long>(syncs.size()));
}
