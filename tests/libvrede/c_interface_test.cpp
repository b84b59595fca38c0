// The C interface as a program uses it: modules it refuses and why, the
// limits of its arguments, and the position, sync value and loops it reports
// while it renders, against what vrede-tool trace and render give.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "libvrede/vrede.h"
#include "player/image_check.h"
#include "tests/support/test_folder.h"
#include "tests/support/tool_process.h"
#include "tools/writers/mxm_builder.h"

namespace fs = std::filesystem;

namespace {

constexpr double kPitHz = 1193182;

// Two orders of eight rows at speed 2, with sync values set on the way;
// after its last order the song starts over at order 0.
tools::Module two_orders() {
  using namespace tools;
  Module m;
  m.channels = 2;
  m.speed = 2;
  m.instruments.push_back(Instrument::single(Sample::square8(256, 32)));
  Pattern a{8}, b{8};
  a.put(0, {.channel = 0, .note = note("C-4"), .instrument = 1});
  a.put(2, {.channel = 1, .effect = effect::set_sync, .param = 5});
  b.put(0, {.channel = 0, .note = note("E-4"), .instrument = 1});
  b.put(4, {.channel = 1, .effect = effect::set_sync, .param = 9});
  b.put(6, {.channel = 1, .effect = effect::set_sync, .param = 0});
  m.patterns = {a, b};
  m.orders = {0, 1};
  return m;
}

struct Song {
  vrede_song* song = nullptr;
  ~Song() { vrede_close(song); }
};

std::string open_error(const std::vector<std::uint8_t>& image, int rate = 44100) {
  char error[VREDE_ERROR_SIZE];
  Song s{vrede_open(image.data(), image.size(), rate, 1, error, sizeof error)};
  return s.song ? "" : error;
}

class CInterface : public ::testing::Test {
 protected:
  fs::path write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    fs::path path = dir / name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  const test_support::TempFolder folder = test_support::test_folder("vrede-capi");
  const fs::path& dir = folder.path();
};

}  // namespace

TEST_F(CInterface, ARefusedModuleGivesThePlayersReason) {
  const std::vector<std::uint8_t> good = two_orders().build();
  struct Case {
    const char* what;
    std::vector<std::uint8_t> image;
  };
  std::vector<Case> cases = {
      {"empty", {}},
      {"ten bytes", {good.begin(), good.begin() + 10}},
      {"cut in half", {good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2)}},
      {"wrong magic", good},
      {"text", {'h', 'e', 'l', 'l', 'o', '\n'}},
  };
  cases[3].image[0] ^= 0xFF;
  for (const Case& c : cases) {
    const std::string problem = player::module_image_problem(c.image.data(), c.image.size());
    ASSERT_FALSE(problem.empty()) << c.what;
    EXPECT_EQ(open_error(c.image), "the player refuses the module: " + problem) << c.what;
  }
  EXPECT_EQ(open_error(good), "");
}

TEST_F(CInterface, ArgumentsOutsideTheirLimitsAreRefusedWithAMessage) {
  const std::vector<std::uint8_t> image = two_orders().build();
  EXPECT_EQ(open_error(image, 7999), "the rate 7999 Hz is outside 8000 to 192000 Hz");
  EXPECT_EQ(open_error(image, 192001), "the rate 192001 Hz is outside 8000 to 192000 Hz");
  EXPECT_EQ(open_error(image, 8000), "");
  EXPECT_EQ(open_error(image, 192000), "");

  char error[VREDE_ERROR_SIZE];
  EXPECT_EQ(vrede_open(nullptr, 100, 44100, 1, error, sizeof error), nullptr);
  EXPECT_STREQ(error, "no module: the data pointer is NULL");

  // One song at a time; a second may open once the first is closed.
  Song first{vrede_open(image.data(), image.size(), 44100, 1, nullptr, 0)};
  ASSERT_NE(first.song, nullptr);
  EXPECT_EQ(vrede_open(image.data(), image.size(), 44100, 1, error, sizeof error), nullptr);
  EXPECT_STREQ(error, "a song is already open: close it first (one song at a time)");
  vrede_close(first.song);
  first.song = vrede_open(image.data(), image.size(), 44100, 1, error, sizeof error);
  EXPECT_NE(first.song, nullptr) << error;

  // A short buffer takes the start of the message, terminated.
  vrede_close(first.song);
  first.song = nullptr;
  char small[12];
  std::memset(small, 'x', sizeof small);
  const std::uint8_t junk[4] = {1, 2, 3, 4};
  EXPECT_EQ(vrede_open(junk, sizeof junk, 44100, 1, small, sizeof small), nullptr);
  EXPECT_STREQ(small, "the player ");
  EXPECT_EQ(vrede_open(junk, sizeof junk, 44100, 1, nullptr, 0), nullptr);  // no buffer is allowed

  EXPECT_STREQ(vrede_version(), "0.1.0");
  vrede_close(nullptr);
}

// Rendered in uneven blocks, the song reports at each block's end the order,
// row and sync value of the last tick heard, as trace lists the ticks, and
// counts a loop when order 0 row 0 comes round again; its samples are those
// of vrede-tool render with the same rate and loops.
TEST_F(CInterface, PositionSyncAndLoopsFollowTheTicksAsTheyAreHeard) {
  const fs::path module = write("song.mxm", two_orders().build());
  const std::string tool = tool_process::program("vrede-tool");
  auto trace = tool_process::run_shell(tool + " trace " + module.string() + " --card --seconds 3");
  ASSERT_EQ(trace.status, 0);

  const int rate = 48000;
  struct Tick {
    double frame;  // the tick's start in output frames, within a frame of where the render puts it
    unsigned order, row, sync;
    unsigned long loops;
  };
  std::vector<Tick> ticks;
  std::istringstream lines(trace.out);
  std::string line;
  std::getline(lines, line);  // the header
  unsigned long loops = 0;
  while (std::getline(lines, line)) {
    unsigned long long time;
    unsigned order, row, tick, speed, period, sync;
    ASSERT_EQ(std::sscanf(line.c_str(), "%llu,%u,%u,%u,%u,%u,%u", &time, &order, &row, &tick, &speed, &period, &sync),
              7);
    if (!ticks.empty() && order == 0 && row == 0 && tick == 0) ++loops;
    ticks.push_back({std::round(static_cast<double>(time) * rate / kPitHz), order, row, sync, loops});
  }
  ASSERT_GE(loops, 2u);

  char error[VREDE_ERROR_SIZE];
  const std::vector<std::uint8_t> image = two_orders().build();
  Song s{vrede_open(image.data(), image.size(), rate, 2, error, sizeof error)};
  ASSERT_NE(s.song, nullptr) << error;
  EXPECT_EQ(vrede_order(s.song), 0u);
  EXPECT_EQ(vrede_sync(s.song), 0u);
  std::vector<std::int16_t> all, block;
  unsigned checked = 0, synced = 0;
  for (std::size_t size = 1;; size = size % 997 + 1) {
    block.resize(2 * size);
    const std::size_t got = vrede_render(s.song, block.data(), size);
    all.insert(all.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(2 * got));
    ASSERT_EQ(vrede_frames(s.song), all.size() / 2);
    if (got < size) break;
    // The last frame rendered; a tick within a frame of it may lie on either side.
    const double last = static_cast<double>(all.size() / 2 - 1);
    const Tick* heard = nullptr;
    bool unsure = false;
    for (const Tick& t : ticks) {
      if (std::abs(t.frame - last) <= 1) unsure = true;
      if (t.frame <= last) heard = &t;
    }
    if (unsure || !heard) continue;
    ASSERT_EQ(vrede_order(s.song), heard->order) << "at frame " << last;
    ASSERT_EQ(vrede_row(s.song), heard->row) << "at frame " << last;
    ASSERT_EQ(vrede_sync(s.song), heard->sync) << "at frame " << last;
    ASSERT_EQ(vrede_loops(s.song), heard->loops) << "at frame " << last;
    ++checked;
    synced += heard->sync != 0;
  }
  EXPECT_GT(checked, 100u);
  EXPECT_GT(synced, 10u);
  EXPECT_EQ(vrede_loops(s.song), 2u);
  EXPECT_EQ(vrede_render(s.song, block.data(), 1), 0u);  // ended for good
  EXPECT_EQ(vrede_error(s.song), nullptr);

  const fs::path wav = dir / "song.wav";
  ASSERT_EQ(tool_process::run_shell(tool + " render " + module.string() + " -o " + wav.string() +
                                    " --rate 48000 --loops 2")
                .status,
            0);
  std::ifstream in(wav, std::ios::binary);
  std::vector<char> file{std::istreambuf_iterator<char>(in), {}};
  ASSERT_EQ(file.size(), 44 + 2 * all.size());
  EXPECT_EQ(std::memcmp(file.data() + 44, all.data(), 2 * all.size()), 0);
}
