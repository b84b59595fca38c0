// The scene script on a small data set, with the sync value set at given
// emulated times instead of by a playing module: what the screen shows at
// each retrace, scene by scene.
#include "demo/scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "gfx/palette.h"
#include "gfx/pcx.h"
#include "platform/dos.h"
#include "platform/keyboard.h"
#include "tests/gfx/gfx_fixture.h"

namespace gfx_test {
namespace {

using platform::Counts;

// The pictures: each is filled with its own colour index, so that the
// screen tells which one is drawn, and has its own palette.
struct DataPicture {
  const char* name;
  std::uint8_t id;
  std::uint16_t width, height;
};
constexpr DataPicture kData[] = {
    {"vasklogo.pcx", 1, 320, 200}, {"dance1.pcx", 2, 320, 200}, {"dance2.pcx", 3, 320, 200},
    {"dance3.pcx", 4, 320, 200},   {"ojoj.pcx", 5, 320, 200},   {"spring.pcx", 6, 320, 200},
    {"spring2.pcx", 7, 100, 60},   {"spring3.pcx", 8, 320, 200}, {"spring4.pcx", 9, 200, 120},
    {"vasko1.pcx", 10, 320, 200},  {"brum.pcx", 11, 64, 40},    {"tm.pcx", 12, 320, 200},
    {"tm1_2.pcx", 13, 320, 200},   {"tm2.pcx", 14, 320, 200},   {"elit1.pcx", 15, 320, 200},
    {"elit2.pcx", 16, 320, 200},   {"elit3.pcx", 17, 320, 200}, {"elit4.pcx", 18, 320, 200},
    {"elit5.pcx", 19, 320, 200},   {"elit6.pcx", 20, 320, 200}, {"love.pcx", 21, 320, 200},
    {"love2.pcx", 22, 320, 200},   {"love3.pcx", 23, 320, 200}, {"love4.pcx", 24, 320, 200},
    {"vasko.pcx", 25, 320, 200},
};

Palette8 palette8_of(std::uint8_t id) {
  Palette8 p{};
  for (std::size_t i = 0; i < 768; ++i) p[i] = static_cast<std::uint8_t>(i * 4 + id * 20 + (i % 3) * 52);
  if (id == 2) {
    // dance1's colour 0, the red that the flash fades to: (20, 0, 0) on the DAC.
    p[0] = 80;
    p[1] = 0;
    p[2] = 0;
  }
  return p;
}

gfx::Palette dac_of(std::uint8_t id) {
  gfx::Palette p{};
  const Palette8 p8 = palette8_of(id);
  for (std::size_t i = 0; i < 768; ++i) p[i] = static_cast<std::uint8_t>(p8[i] >> 2);
  return p;
}

// What a viewer sees at one retrace: the DAC and the screen at a few points.
struct Seen {
  Counts time;
  std::uint8_t mode;
  gfx::Palette dac;
  std::map<std::pair<int, int>, std::uint8_t> pixels;
  bool screen_all_zero;
  std::uint8_t at(int x, int y) const { return pixels.at({x, y}); }
};

const std::pair<int, int> kPoints[] = {{0, 0}, {50, 30}, {150, 100}, {319, 199}};

constexpr Counts at_seconds(double s) { return platform::seconds_to_counts(s); }

class SceneTest : public GfxTest {
 protected:
  SceneTest() {
    for (const DataPicture& d : kData) write_filled(d.name, d.id, d.width, d.height);
    // player_stop gives interrupt 8 back to the handler found at start; with
    // no player started that is the BIOS's.
    player::player_state.old_timer_vector = platform::dos_get_vector(8);
    machine.vga().set_frame_sink([this](const platform::Frame& f) {
      Seen s{f.time, f.mode, {}, {}, true};
      std::copy(f.dac, f.dac + 768, s.dac.begin());
      for (auto [x, y] : kPoints) s.pixels[{x, y}] = f.pixels[y * 320 + x];
      s.screen_all_zero = std::all_of(f.pixels, f.pixels + 64000, [](std::uint8_t b) { return b == 0; });
      seen.push_back(std::move(s));
    });
  }

  void write_filled(const char* name, std::uint8_t fill, std::uint16_t width, std::uint16_t height) {
    TestPicture p{width, height, std::vector<std::uint8_t>(std::size_t{width} * height, fill), {}};
    const auto* d = std::find_if(std::begin(kData), std::end(kData), [&](const auto& e) { return name == std::string(e.name); });
    p.palette8 = palette8_of(d->id);
    write_picture(name, p);
  }

  void sync_at(double seconds, std::uint8_t value) {
    machine.schedule(at_seconds(seconds), [value] { player::player_state.sync_value = value; });
  }
  // Syncs 1 to 8, one every half second from 1.0 s, then loop A's pictures.
  void schedule_to_loop_a() {
    sync_at(1.0, 1);
    sync_at(2.0, 2);
    sync_at(2.5, 3);
    sync_at(3.0, 4);
    sync_at(3.5, 5);
    sync_at(4.0, 6);
    sync_at(5.0, 7);
    sync_at(6.0, 8);
    sync_at(6.5, 9);
    sync_at(7.0, 10);
    sync_at(7.5, 11);
    sync_at(8.0, 12);
    sync_at(8.5, 14);  // not 13: loop A goes on
    sync_at(9.0, 13);
  }

  // Runs the script to its end; the time it returned.
  Counts run() {
    machine.set_deadline(at_seconds(60));
    demo::scene_script();
    return machine.now();
  }

  // The first retrace at or after `seconds`.
  const Seen& seen_at(double seconds) const {
    const Counts t = at_seconds(seconds);
    auto it = std::find_if(seen.begin(), seen.end(), [t](const Seen& s) { return s.time >= t; });
    if (it == seen.end()) throw std::runtime_error("no retrace seen after " + std::to_string(seconds));
    return *it;
  }
  std::size_t index_at(double seconds) const { return static_cast<std::size_t>(&seen_at(seconds) - seen.data()); }

  std::vector<Seen> seen;
};

bool all_black(const gfx::Palette& dac) {
  return std::all_of(dac.begin(), dac.end(), [](std::uint8_t b) { return b == 0; });
}

TEST_F(SceneTest, ScenesFollowTheSyncValues) {
  schedule_to_loop_a();
  // Loop A redecodes spring2 on every pass: a new file shows up at once.
  machine.schedule(at_seconds(7.2), [this] { write_filled("spring2.pcx", 30, 100, 60); });
  sync_at(9.5, 16);
  sync_at(10.0, 17);
  sync_at(10.5, 21);  // not listed: the picture in the buffer stays
  sync_at(11.0, 65);  // 64 or more ends loop B
  sync_at(11.5, 96);
  sync_at(12.0, 80);
  sync_at(12.5, 97);
  sync_at(13.0, 112);
  const std::uint64_t decodes = gfx::pcx_decodes();
  const Counts end = run();
  // The loops load the picture on screen at every retrace; each file is
  // decoded once while it stays the same (spring2 twice, rewritten).
  EXPECT_LE(gfx::pcx_decodes() - decodes, std::size(kData) + 1);

  // 1: the logo is drawn while the DAC is black and fades in from black.
  const gfx::Palette logo = dac_of(1);
  EXPECT_EQ(seen[0].mode, 0x13);
  EXPECT_EQ(seen[0].at(150, 100), 1);
  EXPECT_TRUE(all_black(seen[0].dac));
  EXPECT_TRUE(all_black(seen[1].dac));  // the first step is black
  for (std::size_t k = 1; k <= 64; ++k)
    for (std::size_t i = 0; i < 768; ++i)
      ASSERT_EQ(seen[k].dac[i], std::max(0, logo[i] - 64 + static_cast<int>(k))) << "step " << k << " byte " << i;
  EXPECT_EQ(seen_at(0.99).dac, logo);

  // 2: fade-out from sync 1, 64 retraces long.
  const std::size_t fade2 = index_at(1.0);
  for (std::size_t k = 0; k <= 64; ++k)
    for (std::size_t i = 0; i < 768; ++i)
      ASSERT_EQ(seen[fade2 + k].dac[i], std::max(0, logo[i] - static_cast<int>(k))) << "step " << k << " byte " << i;
  EXPECT_TRUE(all_black(seen_at(1.99).dac));
  EXPECT_EQ(seen_at(1.99).at(0, 0), 1);

  // 3-6: each dance picture with its palette, right at its sync value.
  const std::pair<double, std::uint8_t> dances[] = {{2.0, 2}, {2.5, 3}, {3.0, 4}, {3.5, 2}};
  for (auto [time, id] : dances) {
    SCOPED_TRACE(time);
    EXPECT_EQ(seen_at(time + 0.001).at(150, 100), id);
    EXPECT_EQ(seen_at(time + 0.001).dac, dac_of(id));
  }

  // 7: fade-out from sync 6.
  EXPECT_EQ(seen_at(4.0).dac, dac_of(2));
  EXPECT_TRUE(all_black(seen_at(4.95).dac));

  // 8: the cleared screen turns full red at the first step and fades to the
  // red of dance1's colour 0, (20, 0, 0). Every colour v of the faded-out
  // palette (v - 64) gets red v + 64 and green and blue v, then loses one a
  // step: red shows v + 64 - k (63 at most), green and blue wrap below 0 and
  // show 0.
  const std::size_t flash = index_at(5.0);
  EXPECT_TRUE(all_black(seen[flash].dac));
  const gfx::Palette dance = dac_of(2);
  for (std::size_t k = 1; k <= 64; ++k) {
    SCOPED_TRACE(k);
    const Seen& s = seen[flash + k];
    EXPECT_TRUE(s.screen_all_zero);
    const int red = k <= 21 ? 63 : 20 + 64 - static_cast<int>(k);
    EXPECT_EQ(s.dac[0], red);
    EXPECT_EQ(s.dac[1], 0);
    EXPECT_EQ(s.dac[2], 0);
    for (std::size_t i = 0; i < 768; ++i) {
      const int added = i % 3 == 0 ? 128 : 64;
      const auto value = static_cast<std::uint8_t>(dance[i] - 64 + added - static_cast<int>(k));
      ASSERT_EQ(s.dac[i], gfx::clamp_dac(value)) << "byte " << i;
    }
  }
  EXPECT_EQ(seen_at(5.99).dac[0], 20);
  EXPECT_TRUE(seen_at(5.99).screen_all_zero);

  // 9: "ojoj" with its palette; loop A's pictures keep that palette.
  EXPECT_EQ(seen_at(6.01).at(0, 0), 5);
  EXPECT_EQ(seen_at(6.01).dac, dac_of(5));
  EXPECT_EQ(seen_at(6.55).at(150, 100), 6);
  EXPECT_EQ(seen_at(6.55).dac, dac_of(5));
  // The smaller spring2 leaves spring's pixels around it.
  EXPECT_EQ(seen_at(7.05).at(50, 30), 7);
  EXPECT_EQ(seen_at(7.05).at(150, 100), 6);
  EXPECT_EQ(seen_at(7.25).at(50, 30), 30);
  EXPECT_EQ(seen_at(7.55).at(319, 199), 8);
  EXPECT_EQ(seen_at(8.05).at(150, 100), 9);
  EXPECT_EQ(seen_at(8.05).at(319, 199), 8);
  EXPECT_EQ(seen_at(8.95).at(150, 100), 9);  // 14 is not 13: loop A still redraws

  // Loop B, with the palette of "ojoj".
  EXPECT_EQ(seen_at(9.55).at(150, 100), 10);
  EXPECT_EQ(seen_at(10.05).at(0, 0), 11);
  EXPECT_EQ(seen_at(10.05).at(150, 100), 10);
  EXPECT_EQ(seen_at(10.55).at(0, 0), 11);
  EXPECT_EQ(seen_at(10.95).dac, dac_of(5));

  // Loop C: the spring pictures, then "vasko" with its own palette.
  EXPECT_EQ(seen_at(11.55).at(150, 100), 6);
  EXPECT_EQ(seen_at(11.55).dac, dac_of(5));
  EXPECT_EQ(seen_at(12.05).at(150, 100), 25);
  EXPECT_EQ(seen_at(12.05).dac, dac_of(25));
  EXPECT_EQ(seen_at(12.55).at(50, 30), 30);
  EXPECT_EQ(seen_at(12.55).at(150, 100), 25);
  EXPECT_EQ(seen_at(12.55).dac, dac_of(25));

  // 11: sync 112 ends loop C; the fade-out follows and the script returns
  // after its 64 retraces.
  EXPECT_EQ(seen_at(13.0).dac, dac_of(25));
  EXPECT_TRUE(all_black(machine.vga().dac()));
  EXPECT_EQ(platform::Vga::retraces_until(end), platform::Vga::retraces_until(at_seconds(13.0)) + 65);
  EXPECT_EQ(platform::dos_get_vector(8), player::player_state.old_timer_vector);
}

// The wait is for the sync value itself: a value that has passed is waited
// for until the music sets it again.
TEST_F(SceneTest, ASyncValueThatWentByIsWaitedForUntilItComesAgain) {
  sync_at(1.0, 1);
  sync_at(2.0, 3);  // 2 is skipped: step 3 goes on waiting
  sync_at(3.0, 2);
  machine.set_deadline(at_seconds(3.5));
  EXPECT_THROW(demo::scene_script(), platform::MachineStopped);
  EXPECT_TRUE(all_black(seen_at(2.9).dac));
  EXPECT_EQ(seen_at(2.9).at(150, 100), 1);  // the faded logo
  EXPECT_EQ(seen_at(3.001).at(150, 100), 2);
  EXPECT_EQ(seen_at(3.001).dac, dac_of(2));
}

// A key pressed during the dance scenes changes nothing until loop B, which
// then ends at its first pass, and loop C with it.
TEST_F(SceneTest, KeyBeforeLoopBActsWhenLoopBBegins) {
  schedule_to_loop_a();
  machine.schedule(at_seconds(3.2), [this] { machine.keyboard().press({}); });
  sync_at(9.5, 16);
  const Counts end = run();
  EXPECT_EQ(platform::Vga::retraces_until(end), platform::Vga::retraces_until(at_seconds(9.0)) + 65);
  EXPECT_EQ(seen_at(8.95).at(150, 100), 9);  // loop A ran as without the key
  EXPECT_EQ(seen_at(6.55).at(150, 100), 6);
  EXPECT_TRUE(machine.keyboard().key_waiting());
}

// A key during loop B ends both loops at once; so does a sync value past
// loop C's end, which loop C then meets at its entry.
TEST_F(SceneTest, KeyDuringLoopBEndsBothLoops) {
  schedule_to_loop_a();
  sync_at(9.5, 16);
  machine.schedule(at_seconds(10.0), [this] { machine.keyboard().press({}); });
  sync_at(10.5, 17);
  const Counts end = run();
  EXPECT_EQ(platform::Vga::retraces_until(end), platform::Vga::retraces_until(at_seconds(10.0)) + 65);
  EXPECT_EQ(seen.back().at(150, 100), 10);
  EXPECT_TRUE(machine.keyboard().key_waiting());
}

// The music plays through the last fade: the timer goes back to the BIOS's
// rate only after the fade's last palette write.
TEST_F(SceneTest, TheMusicStopsAfterTheLastFade) {
  schedule_to_loop_a();
  sync_at(9.5, 120);
  machine.log_port_writes(true);
  run();
  const auto& writes = machine.port_writes();
  const auto is = [](std::uint16_t port) { return [port](const platform::PortWrite& w) { return w.port == port; }; };
  const auto last_dac = std::find_if(writes.rbegin(), writes.rend(), is(0x3C9));
  ASSERT_NE(last_dac, writes.rend());
  EXPECT_NE(std::find_if(writes.rbegin(), last_dac, is(0x43)), last_dac) << "no timer write after the fade";
}

TEST_F(SceneTest, SyncPastLoopCsEndEndsLoopCAtEntry) {
  schedule_to_loop_a();
  sync_at(9.5, 120);
  const Counts end = run();
  EXPECT_EQ(platform::Vga::retraces_until(end), platform::Vga::retraces_until(at_seconds(9.5)) + 65);
  EXPECT_EQ(seen.back().at(150, 100), 9);  // loop A's last picture, never redrawn by B or C
}

}  // namespace
}  // namespace gfx_test
