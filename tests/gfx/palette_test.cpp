// Palette writes on the DAC ports, the wrap-around arithmetic, the fades and
// the retrace wait, in emulated time.
#include "gfx/palette.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/gfx/gfx_fixture.h"

namespace gfx_test {
namespace {

using gfx::Palette;
using platform::Vga;

Palette ramp_palette() {
  Palette p{};
  for (std::size_t i = 0; i < p.size(); ++i) p[i] = static_cast<std::uint8_t>((i * 11) % 64);
  return p;
}

class PaletteTest : public GfxTest {
 protected:
  // The DAC as each retrace start shows it, from now on.
  void record_frames() {
    machine.vga().set_frame_sink([this](const platform::Frame& f) {
      shown.emplace_back();
      std::copy(f.dac, f.dac + 768, shown.back().begin());
      frame_times.push_back(f.time);
    });
  }
  std::vector<Palette> shown;
  std::vector<platform::Counts> frame_times;
};

// The writes go to the index port once, then 768 bytes to the data port.
TEST_F(PaletteTest, WritesStartAtEntryZeroAndLoadAllEntries) {
  machine.log_port_writes(true);
  gfx::palette_set(ramp_palette());
  const auto& log = machine.port_writes();
  ASSERT_EQ(log.size(), 769u);
  EXPECT_EQ(log[0].port, 0x3C8);
  EXPECT_EQ(log[0].value, 0);
  for (std::size_t i = 1; i < log.size(); ++i) ASSERT_EQ(log[i].port, 0x3C9);
  EXPECT_EQ(machine.vga().dac(), ramp_palette());

  gfx::palette_fill(1, 2, 3);
  for (std::size_t i = 0; i < 768; i += 3) {
    ASSERT_EQ(machine.vga().dac()[i], 1);
    ASSERT_EQ(machine.vga().dac()[i + 1], 2);
    ASSERT_EQ(machine.vga().dac()[i + 2], 3);
  }
  EXPECT_EQ(log.size(), 2u * 769u);
}

TEST_F(PaletteTest, ClampedWriteShowsNegativeAsBlackAndHighAsFull) {
  const std::vector<std::pair<std::uint8_t, std::uint8_t>> table = {
      {0, 0}, {1, 1}, {63, 63}, {64, 63}, {100, 63}, {127, 63}, {128, 0}, {200, 0}, {255, 0}};
  Palette p{};
  for (std::size_t i = 0; i < p.size(); ++i) p[i] = table[i % table.size()].first;
  const Palette before = p;
  gfx::palette_set_clamped(p);
  EXPECT_EQ(p, before);
  for (std::size_t i = 0; i < p.size(); ++i) ASSERT_EQ(machine.vga().dac()[i], table[i % table.size()].second) << i;
  for (int b = 0; b < 256; ++b)
    EXPECT_EQ(gfx::clamp_dac(static_cast<std::uint8_t>(b)), b < 64 ? b : (b < 128 ? 63 : 0)) << b;
}

TEST_F(PaletteTest, AddRgbWrapsEachComponent) {
  Palette p = ramp_palette();
  const Palette original = p;
  machine.log_port_writes(true);
  gfx::palette_add_rgb(p, 128, 64, 32);
  EXPECT_TRUE(machine.port_writes().empty());
  constexpr int added[] = {128, 64, 32};
  for (std::size_t i = 0; i < p.size(); ++i)
    ASSERT_EQ(p[i], static_cast<std::uint8_t>(original[i] + added[i % 3])) << i;
  gfx::palette_add_rgb(p, 128, 192, 224);
  EXPECT_EQ(p, original);
}

// The fade in after subtracting 64: step k shows max(0, v - 64 + k), the
// first step all black, the last the exact palette; then the fade out and
// back in gives back the palette byte for byte.
TEST_F(PaletteTest, FadesStepOncePerRetraceAndComeBackExactly) {
  const Palette truth = ramp_palette();
  Palette p = truth;
  gfx::palette_fill(63, 63, 63);
  gfx::palette_add_rgb(p, 192, 192, 192);
  record_frames();
  gfx::palette_fade(p, 1);
  EXPECT_EQ(p, truth);
  EXPECT_EQ(machine.vga().dac(), truth);
  // The fade returns right after its 64th write, at the 64th retrace start;
  // that frame was handed over just before the write.
  ASSERT_EQ(shown.size(), 64u);
  for (int k = 1; k < 64; ++k)
    for (std::size_t i = 0; i < 768; ++i)
      ASSERT_EQ(shown[k][i], std::max(0, truth[i] - 64 + k)) << "step " << k << " byte " << i;
  for (std::uint8_t b : shown[1]) ASSERT_EQ(b, 0);
  EXPECT_EQ(machine.now(), Vga::retrace_start(64));

  shown.clear();
  gfx::palette_fade(p, 255);
  ASSERT_EQ(shown.size(), 64u);
  for (int k = 1; k < 64; ++k)
    for (std::size_t i = 0; i < 768; ++i)
      ASSERT_EQ(shown[k][i], std::max(0, truth[i] - k)) << "step " << k << " byte " << i;
  for (std::uint8_t b : machine.vga().dac()) ASSERT_EQ(b, 0);
  for (std::size_t i = 0; i < 768; ++i) ASSERT_EQ(p[i], static_cast<std::uint8_t>(truth[i] - 64));

  gfx::palette_fade(p, 1);
  EXPECT_EQ(p, truth);
  EXPECT_EQ(machine.vga().dac(), truth);
}

// Each step's 768 writes fall at the start of a retrace.
TEST_F(PaletteTest, FadeWritesAtRetraceStarts) {
  Palette p = ramp_palette();
  machine.advance_to(Vga::retrace_start(3) + 5);  // inside retrace 3
  machine.log_port_writes(true);
  gfx::palette_fade(p, 255);
  // The BIOS timer handler's end-of-interrupt writes are not the fade's.
  std::vector<platform::PortWrite> log;
  for (const auto& w : machine.port_writes())
    if (w.port != 0x20) log.push_back(w);
  ASSERT_EQ(log.size(), 64u * 769u);
  for (std::size_t step = 0; step < 64; ++step) {
    EXPECT_EQ(log[step * 769].port, 0x3C8);
    EXPECT_EQ(log[step * 769].time, Vga::retrace_start(4 + step)) << step;
    EXPECT_EQ(log[step * 769 + 768].time, Vga::retrace_start(4 + step)) << step;
  }
}

TEST_F(PaletteTest, WaitRetraceReturnsAtTheStartOfAFreshRetrace) {
  struct Case {
    const char* what;
    platform::Counts from;
    platform::Counts returns_at;
  };
  for (const Case& c : {Case{"at power on", 0, Vga::retrace_start(1)},
                        Case{"between retraces", Vga::retrace_end(7) + 100, Vga::retrace_start(8)},
                        Case{"right at a retrace start", Vga::retrace_start(9), Vga::retrace_start(10)},
                        Case{"during a retrace", Vga::retrace_start(11) + 20, Vga::retrace_start(12)},
                        Case{"on the last count of a retrace", Vga::retrace_end(12) - 1, Vga::retrace_start(13)}}) {
    SCOPED_TRACE(c.what);
    if (c.from > machine.now()) machine.advance_to(c.from);
    gfx::wait_retrace();
    EXPECT_EQ(machine.now(), c.returns_at);
  }
  gfx::wait_retrace();
  EXPECT_EQ(machine.now(), Vga::retrace_start(14));
}

}  // namespace
}  // namespace gfx_test
