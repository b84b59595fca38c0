// vrede-tool render, run as a user runs it, and the song-loop detection that
// ends its renders (and the syncs listing).
#include <gtest/gtest.h>
#include <signal.h>
#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "player/player.h"
#include "tools/writers/mxm_builder.h"
#include "libvrede/player_run.h"
#include "libvrede/song_loop.h"
#include "tests/support/test_folder.h"
#include "tests/support/tool_process.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kFirstTick = 65536;  // counts from player_start to tick 1
constexpr std::uint64_t kPeriod = 23868;     // counts per tick at tempo 125

using tool_process::tool;

using tool_process::file_bytes;
using tool_process::run_both;

struct SoundFile {
  int rate = 0, channels = 0;
  std::vector<std::int16_t> samples;  // interleaved
  std::size_t frames() const { return channels ? samples.size() / static_cast<std::size_t>(channels) : 0; }
};

SoundFile read_sound(const fs::path& path) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  SoundFile s;
  if (!f) return s;
  s.rate = info.samplerate;
  s.channels = info.channels;
  s.samples.resize(static_cast<std::size_t>(info.frames * info.channels));
  sf_readf_short(f, s.samples.data(), info.frames);
  sf_close(f);
  return s;
}

// Speed 2 at tempo 125: a row every two ticks. Both channels hold looping
// notes; channel 1 slides its volume and pitch.
tools::Module song(std::uint32_t rows) {
  using namespace tools;
  Module m;
  m.channels = 2;
  m.speed = 2;
  m.instruments.push_back(Instrument::single(Sample::square8(256, 32)));
  m.instruments.push_back(Instrument::single(Sample::square16(512, 50)));
  Pattern p{rows};
  p.put(0, {.channel = 0, .note = note("C-4"), .instrument = 1});
  p.put(0, {.channel = 1, .note = note("G-3"), .instrument = 2, .effect = effect::porta_up, .param = 4});
  p.put(rows / 2, {.channel = 1, .effect = effect::volume_slide, .param = 0x02});
  m.patterns.push_back(p);
  return m;
}

class Render : public ::testing::Test {
 protected:
  void SetUp() override { module = write_module("song.mxm", song(8)); }

  fs::path write_module(const std::string& name, const tools::Module& m) {
    fs::path path = dir / name;
    std::vector<std::uint8_t> file = m.build();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    return path;
  }
  tool_process::CommandRun render(const fs::path& in, const fs::path& out, const std::string& options) {
    return run_both(tool() + " render " + in.string() + " -o " + out.string() + " " + options);
  }

  const test_support::TempFolder folder = test_support::test_folder("vrede-render");
  const fs::path& dir = folder.path();
  fs::path module;
};

}  // namespace

TEST_F(Render, TheSameModuleAndOptionsGiveTheSameBytes) {
  for (const char* name : {"a.wav", "a.flac"}) {
    fs::path first = dir / name, second = dir / (std::string("again-") + name);
    ASSERT_EQ(render(module, first, "--seconds 1 --rate 48000").status, 0);
    ASSERT_EQ(render(module, second, "--seconds 1 --rate 48000").status, 0);
    EXPECT_TRUE(file_bytes(first) == file_bytes(second)) << name;
    EXPECT_FALSE(fs::exists(dir / (std::string(name) + ".part")));
  }
}

TEST_F(Render, TheFileHoldsTheRequestedSecondsAtTheRequestedRate) {
  struct Case {
    const char* options;
    int rate;
    std::size_t frames;
    bool heard = true;  // false: ends before the first row reaches the card
  };
  for (const Case& c : {Case{"--seconds 2", 44100, 88200}, Case{"--seconds 0.1 --rate 48000", 48000, 4800},
                        Case{"--seconds 0:01.5 --rate 44100", 44100, 66150},
                        Case{"--seconds 0.001", 44100, 44, false}}) {
    fs::path out = dir / "length.wav";
    auto [text, status] = render(module, out, c.options);
    ASSERT_EQ(status, 0) << c.options << ": " << text;
    SoundFile s = read_sound(out);
    EXPECT_EQ(s.rate, c.rate) << c.options;
    EXPECT_EQ(s.channels, 2) << c.options;
    EXPECT_EQ(s.frames(), c.frames) << c.options;
    // The notes are heard: the first row reaches the card at tick 2.
    int loudest = 0;
    for (std::int16_t v : s.samples) loudest = std::max(loudest, std::abs(static_cast<int>(v)));
    if (c.heard) {
      EXPECT_GT(loudest, 1000) << c.options;
    }
  }
}

TEST_F(Render, ALoopEndsWhereTheSongComesBackToItsStart) {
  // Eight rows at two ticks each: row 0 is read again at tick 17, and what
  // it sets is heard from tick 18 on, where the song's first pass ends.
  for (unsigned loops : {1u, 2u}) {
    fs::path out = dir / "loop.wav";
    ASSERT_EQ(render(module, out, "--loops " + std::to_string(loops)).status, 0);
    const std::uint64_t end = kFirstTick + (16 * loops + 1) * kPeriod;
    EXPECT_EQ(read_sound(out).frames(), (end * 44100 + 1193182 / 2) / 1193182) << loops << " loops";
  }
  // At 48000 Hz the same end, converted from the card's 44100.
  fs::path out = dir / "loop48.wav";
  ASSERT_EQ(render(module, out, "--rate 48000").status, 0);
  EXPECT_EQ(read_sound(out).frames(), ((kFirstTick + 17 * kPeriod) * 48000 + 1193182 / 2) / 1193182);
}

TEST_F(Render, BadInputAndUnwritableOutputFailNamingTheFileAndLeaveNoFile) {
  fs::path not_module = dir / "notes.mxm";
  std::ofstream(not_module) << "not a module at all";
  fs::path good_out = dir / "out.wav";
  fs::path no_folder = dir / "missing" / "out.wav";
  fs::path wrong_kind = dir / "out.mp3";
  struct Case {
    fs::path in, out, named;
    int status = 1;  // 2: the output's name is refused as a wrong command line
  };
  for (const Case& c :
       {Case{not_module, good_out, not_module}, Case{dir / "absent.mxm", good_out, dir / "absent.mxm"},
        Case{module, no_folder, no_folder}, Case{module, wrong_kind, wrong_kind, 2}, Case{module, dir, dir, 2},
        Case{dir, good_out, dir.string() + ": cannot be read (Is a directory)"}}) {
    auto [text, status] = render(c.in, c.out, "--seconds 1");
    EXPECT_EQ(status, c.status) << c.in << " -> " << c.out;
    EXPECT_NE(text.find(c.named.string()), std::string::npos) << text;
    EXPECT_FALSE(fs::exists(c.out) && !fs::is_directory(c.out)) << c.out;
    EXPECT_FALSE(fs::exists(fs::path(c.out.string() + ".part"))) << c.out;
  }
}

TEST_F(Render, AStoppedRunLeavesNoFile) {
  fs::path out = dir / "long.wav", part = dir / "long.wav.part";
  // Stopped once the output is under way.
  const auto stopped = tool_process::stop_while_writing(
      {tool(), "render", module.string(), "-o", out.string(), "--seconds", "1000:00"}, part,
      std::chrono::milliseconds(50));
  EXPECT_TRUE(stopped.part_seen);
  EXPECT_EQ(stopped.status, 130);  // as an interrupted program ends
  EXPECT_FALSE(fs::exists(out));
  EXPECT_FALSE(fs::exists(part));
}

// The ticks (counted from 1) at which the first two loops of a module are
// seen, played without a card.
std::vector<std::uint64_t> loop_ticks(const tools::Module& m) {
  vrede::SongLoopWatch watch;
  std::vector<std::uint64_t> ticks;
  std::uint64_t tick = 0;
  vrede::PlayerRun options;
  options.max_ticks = 500;
  std::string error = vrede::run_player(m.build(), options, [&](platform::Counts) {
    ++tick;
    if (vrede::watch_song_loop(watch, player::player_state)) ticks.push_back(tick);
    return ticks.size() < 2;
  });
  EXPECT_EQ(error, "");
  return ticks;
}

TEST(SongLoop, TheSongLoopsWhenItComesBackToARowItHasPlayed) {
  using namespace tools;
  // Row n of the song is read at tick 1 + 2n.
  auto tick_of_row = [](std::uint64_t n) { return 1 + 2 * n; };

  Module one_order = song(8);  // back to its own row 0 after 8 rows

  Module restart = song(4);  // orders 0, 1, then back to the restart position 1
  restart.patterns.push_back(Pattern{4});
  restart.orders = {0, 1};
  restart.restart = 1;

  Module jump = song(4);  // order 1 jumps back to order 0 at its row 1; order 2 is never played
  jump.patterns.push_back(Pattern{4});
  jump.patterns[1].put(1, {.channel = 0, .effect = effect::position_jump, .param = 0});
  jump.orders = {0, 1, 0};

  Module pattern_loop = song(8);  // rows 2..4 play three times: not a song loop
  pattern_loop.patterns[0].put(2, {.channel = 0, .effect = effect::pattern_loop, .param = 0});
  pattern_loop.patterns[0].put(4, {.channel = 0, .effect = effect::pattern_loop, .param = 2});

  struct Case {
    const char* name;
    const Module& module;
    std::vector<std::uint64_t> rows;  // rows read before each loop's return
  };
  for (const Case& c : {Case{"one order", one_order, {8, 16}}, Case{"restart position", restart, {8, 12}},
                        Case{"position jump", jump, {6, 12}}, Case{"pattern loop", pattern_loop, {14, 28}}}) {
    std::vector<std::uint64_t> expected;
    for (std::uint64_t n : c.rows) expected.push_back(tick_of_row(n));
    EXPECT_EQ(loop_ticks(c.module), expected) << c.name;
  }
}
