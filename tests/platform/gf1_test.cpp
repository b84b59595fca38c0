// The GF1 card model through its ports: the output sample clock, card memory,
// register read-back, the address generator (loops, stops, 16-bit points),
// the volume ramps and their events, pan and tones.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/cpu.h"
#include "platform/gf1.h"
#include "platform/gf1_mixer.h"
#include "platform/machine.h"
#include "platform/ports.h"

using namespace platform;

namespace {

constexpr std::uint16_t kBase = 0x240;

MachineConfig quiet() {
  MachineConfig c;
  c.echo_console = false;
  return c;
}

void select_voice(std::uint8_t v) { outp(kBase + 0x102, v); }
void write8(std::uint8_t reg, std::uint8_t value) {
  outp(kBase + 0x103, reg);
  outp(kBase + 0x105, value);
}
void write16(std::uint8_t reg, std::uint16_t value) {
  outp(kBase + 0x103, reg);
  outpw(kBase + 0x104, value);
}
std::uint8_t read8(std::uint8_t reg) {
  outp(kBase + 0x103, reg);
  return inp(kBase + 0x105);
}
std::uint16_t read16(std::uint8_t reg) {
  outp(kBase + 0x103, reg);
  return inpw(kBase + 0x104);
}
// A 20.9 fixed-point address (point address << 9 | fraction) to a register pair.
void write_position(std::uint8_t reg, std::uint32_t fixed) {
  write16(reg, static_cast<std::uint16_t>((fixed >> 16) & 0x1FFF));
  write16(static_cast<std::uint8_t>(reg + 1), static_cast<std::uint16_t>(fixed));
}
std::uint32_t position() { return (static_cast<std::uint32_t>(read16(0x8A) & 0x1FFF) << 16) | read16(0x8B); }
std::uint32_t point(std::uint32_t address) { return address << 9; }

void poke(std::uint32_t address, std::uint8_t value) {
  write16(0x43, static_cast<std::uint16_t>(address));
  write8(0x44, static_cast<std::uint8_t>(address >> 16));
  outp(kBase + 0x107, value);
}
std::uint8_t peek(std::uint32_t address) {
  write16(0x43, static_cast<std::uint16_t>(address));
  write8(0x44, static_cast<std::uint8_t>(address >> 16));
  return inp(kBase + 0x107);
}
void poke16(std::uint32_t byte_address, std::int16_t value) {
  poke(byte_address, static_cast<std::uint8_t>(value));
  poke(byte_address + 1, static_cast<std::uint8_t>(static_cast<std::uint16_t>(value) >> 8));
}

// Out of reset, the voice count set, every voice silent, line output on.
void start_card(unsigned voices) {
  write8(0x4C, 0x00);
  write8(0x4C, 0x01);
  write8(0x0E, static_cast<std::uint8_t>((voices - 1) | 0xC0));
  for (std::uint8_t v = 0; v < 32; ++v) {
    select_voice(v);
    write16(0x09, 0);
    write8(0x00, 0x03);
    write8(0x0D, 0x03);
    write8(0x06, 0x3F);
  }
  write8(0x4C, 0x07);
  outp(kBase, 0x08);
}

// The time of output sample k at a voice count, from the card's start.
Counts sample_at(std::uint64_t k, unsigned voices, Counts from = 0) {
  return from + static_cast<Counts>(static_cast<unsigned __int128>(k) * voices * kPitHz / Gf1::kClockHz);
}
// Samples whose time falls before t.
std::uint64_t samples_before(Counts t, unsigned voices, Counts from = 0) {
  std::uint64_t k = 0;
  std::uint64_t approx = static_cast<std::uint64_t>(static_cast<unsigned __int128>(t - from) * Gf1::kClockHz /
                                                    (static_cast<std::uint64_t>(voices) * kPitHz));
  k = approx > 2 ? approx - 2 : 0;
  while (sample_at(k, voices, from) < t) ++k;
  return k;
}

struct Capture {
  std::vector<std::int16_t> frames;  // interleaved
  std::vector<unsigned> voices;      // voice count of each frame
  void attach(Machine& m) {
    m.set_audio_sink([this](const std::int16_t* data, std::size_t n, unsigned v) {
      frames.insert(frames.end(), data, data + 2 * n);
      voices.insert(voices.end(), n, v);
    });
  }
  std::size_t size() const { return frames.size() / 2; }
  std::int16_t left(std::size_t i) const { return frames[2 * i]; }
  std::int16_t right(std::size_t i) const { return frames[2 * i + 1]; }
};

// A voice playing a looped stretch of card memory at a frequency setting.
void play(std::uint8_t voice, std::uint32_t start, std::uint32_t end, std::uint32_t at, std::uint16_t frequency,
          std::uint8_t mode, std::uint16_t volume = 0xE000, std::uint8_t pan = 7) {
  select_voice(voice);
  write_position(0x02, point(start));
  write_position(0x04, point(end));
  write_position(0x0A, point(at));
  write16(0x01, frequency);
  write8(0x0C, pan);
  write16(0x09, volume);
  write8(0x00, mode);
}

}  // namespace

TEST(Gf1Clock, SamplesFallAtTheCardRateWithoutDrift) {
  Machine m(quiet());
  Capture cap;
  cap.attach(m);
  start_card(14);
  for (Counts t : {Counts{1}, Counts{27}, Counts{28}, Counts{1000}, Counts{123457}}) {
    m.advance_to(t);
    EXPECT_EQ(cap.size(), samples_before(t, 14)) << "at " << t;
  }
  // Ten minutes of 44100 Hz: exactly 600 x 44100 samples, none lost or gained.
  std::uint64_t count = 0;
  m.set_audio_sink([&](const std::int16_t*, std::size_t n, unsigned) { count += n; });
  std::uint64_t before = m.gf1()->samples_rendered();
  m.advance_to(600ull * kPitHz);
  EXPECT_EQ(before + count, 600ull * 44100);
  EXPECT_EQ(m.gf1()->samples_rendered(), 600ull * 44100);
}

TEST(Gf1Clock, VoiceCountSetsTheRateFromTheMomentItIsWritten) {
  Machine m(quiet());
  Capture cap;
  cap.attach(m);
  start_card(14);
  m.advance_to(5000);
  std::size_t at14 = cap.size();
  EXPECT_EQ(at14, samples_before(5000, 14));
  write8(0x0E, 0xDF);  // 32 voices
  EXPECT_EQ(m.gf1()->active_voices(), 32u);
  EXPECT_EQ(read8(0x8E), 0xDF);
  m.advance_to(5000 + kPitHz);
  EXPECT_EQ(cap.size() - at14, samples_before(5000 + kPitHz, 32, 5000));
  EXPECT_EQ(cap.voices.front(), 14u);
  EXPECT_EQ(cap.voices.back(), 32u);
  // Fewer than 14 count as 14.
  write8(0x0E, 0xC3);
  EXPECT_EQ(m.gf1()->active_voices(), 14u);
  EXPECT_EQ(read8(0x8E), 0xCD);
}

TEST(Gf1Clock, SamplesCountFromTheMomentTheChipLeavesReset) {
  Machine m(quiet());
  Capture cap;
  cap.attach(m);
  // Held in reset since power on: silence on the power-on clock until 1000.
  m.advance_to(1000);
  std::size_t held = cap.size();
  EXPECT_EQ(held, samples_before(1000, 14));
  start_card(14);  // the voice count stays 14: only leaving reset restarts the clock
  for (Counts t : {Counts{1001}, Counts{1028}, Counts{1055}, Counts{50000}}) {
    m.advance_to(t);
    EXPECT_EQ(cap.size() - held, samples_before(t, 14, 1000)) << "at " << t;
  }
  // Reset again and released at 60000: counted from there.
  write8(0x4C, 0x00);
  m.advance_to(60000);
  std::size_t before = cap.size();
  write8(0x4C, 0x07);
  m.advance_to(60028);
  EXPECT_EQ(cap.size() - before, samples_before(60028, 14, 60000));
}

TEST(Gf1Ports, MemoryRegistersAndUndecodedPorts) {
  Machine m(quiet());
  poke(0x12345, 0xA5);
  poke(0xFFFFF, 0x5A);
  EXPECT_EQ(peek(0x12345), 0xA5);
  EXPECT_EQ(m.gf1()->memory()[0x12345], 0xA5);
  // Address bits above 19 are ignored.
  write16(0x43, 0x2345);
  write8(0x44, 0xF1);
  EXPECT_EQ(inp(kBase + 0x107), 0xA5);
  EXPECT_EQ(peek(0xFFFFF), 0x5A);

  for (std::uint16_t off : {0x000, 0x001, 0x006, 0x00F, 0x100, 0x106, 0x108}) EXPECT_EQ(inp(kBase + off), 0xFF) << off;

  select_voice(3);
  write16(0x09, 0xABCD);
  EXPECT_EQ(read16(0x89), 0xABC0);  // the low 4 bits read back as 0
  write8(0x00, 0xA3);               // interrupt pending reads 0
  EXPECT_EQ(read8(0x80), 0x23);
  write_position(0x0A, 0x1ABCDEF);
  EXPECT_EQ(read16(0x8A), 0x01AB);
  EXPECT_EQ(read16(0x8B), 0xCDEF);
  // Bytes of a 16-bit register at 0x104 (low) and 0x105 (high).
  outp(kBase + 0x103, 0x01);
  outp(kBase + 0x104, 0x34);
  outp(kBase + 0x105, 0x12);
  EXPECT_EQ(read16(0x81), 0x1234);
  select_voice(4);
  EXPECT_EQ(read16(0x89), 0);  // registers are per voice
}

// The select ports read back what was written (the voice number in five
// bits); a 16-bit access of a byte port is two byte accesses, low byte first.
// The same whether the port log observes the accesses or not: both go
// through the port table the program uses.
TEST(Gf1Ports, SelectPortsReadBackAndTheLogSeesTheSameCard) {
  for (bool logged : {false, true}) {
    SCOPED_TRACE(logged ? "port log on" : "port log off");
    Machine m(quiet());
    m.log_port_writes(logged);
    select_voice(0x25);
    outp(kBase + 0x103, 0x8A);
    EXPECT_EQ(inp(kBase + 0x102), 0x05);
    EXPECT_EQ(inp(kBase + 0x103), 0x8A);
    EXPECT_EQ(inpw(kBase + 0x102), 0x8A05);
    outpw(kBase + 0x102, 0x0E3F);  // voice 0x1F, register 0x0E
    EXPECT_EQ(inp(kBase + 0x102), 0x1F);
    EXPECT_EQ(inp(kBase + 0x103), 0x0E);
    EXPECT_EQ(inp(kBase + 0x000), 0xFF);  // the mix control register is write-only
    EXPECT_EQ(inpw(kBase + 0x105) >> 8, 0xFF);  // 0x106 is no port of the card
    EXPECT_EQ(m.port_writes().size(), logged ? 3u : 0u);
  }
}

TEST(Gf1Reset, HoldingTheChipInResetStopsEveryVoiceAndSilencesIt) {
  Machine m(quiet());
  Capture cap;
  cap.attach(m);
  start_card(14);
  for (std::uint32_t a = 0; a < 64; ++a) poke(a, 100);
  play(0, 0, 64, 0, 1024, 0x08);
  m.advance_to(1000);
  std::size_t n = cap.size();
  EXPECT_NE(cap.left(n - 1), 0);
  write8(0x4C, 0x00);
  select_voice(0);
  EXPECT_EQ(read8(0x80) & 0x03, 0x03);
  EXPECT_EQ(read8(0x8D) & 0x03, 0x03);
  std::uint32_t held = position();
  m.advance_to(2000);
  EXPECT_GT(cap.size(), n);  // time goes on ...
  for (std::size_t i = n; i < cap.size(); ++i) EXPECT_EQ(cap.left(i), 0);  // ... in silence
  EXPECT_EQ(position(), held);
}

TEST(Gf1Output, LineOutputOffIsSilenceWhileVoicesMoveOn) {
  Machine m(quiet());
  Capture cap;
  cap.attach(m);
  start_card(14);
  for (std::uint32_t a = 0; a < 0x1000; ++a) poke(a, 100);
  outp(kBase, 0x0A);  // line output off
  play(0, 0, 0x1000, 0, 1024, 0x08);
  m.advance_to(sample_at(100, 14) + 1);
  EXPECT_EQ(position(), point(101));
  for (std::size_t i = 0; i < cap.size(); ++i) EXPECT_EQ(cap.left(i), 0);
  outp(kBase, 0x08);
  m.advance_to(sample_at(200, 14) + 1);
  EXPECT_NE(cap.left(cap.size() - 1), 0);
}

TEST(Gf1Output, AWriteLandsOnTheSampleAtWhichItIsMade) {
  Machine m(quiet());
  Capture cap;
  cap.attach(m);
  start_card(14);
  poke(10, 64);
  poke(11, 64);
  play(0, 0, 100, 10, 0, 0x08, 0, 0);  // standing still at a point of 64, volume 0
  const Counts t = 12345;
  m.advance_to(t);
  write16(0x09, 0xF000);  // gain 1/2
  m.advance_to(t + 500);
  std::size_t first = samples_before(t, 14);
  ASSERT_GT(cap.size(), first + 1);
  EXPECT_EQ(cap.left(first - 1), 0);
  // 64 x 256 x 1/2 (volume) x 1/2 (output gain).
  EXPECT_EQ(cap.left(first), 4096);
  EXPECT_EQ(cap.right(first), 0);
}

TEST(Gf1Voice, LoopAndBidirectionalPositionsOverTime) {
  struct Case {
    std::uint8_t mode;
    std::uint16_t frequency;  // 1024 = one point per sample
    std::uint64_t samples;
    std::uint32_t position;  // 20.9 fixed point
    bool decreasing;
  };
  const Case cases[] = {
      {0x08, 1024, 63, point(0x13F), false},
      {0x08, 1024, 64, point(0x100), false},  // reached the end: back to the start
      {0x08, 1024, 70, point(0x106), false},
      {0x08, 1536, 50, point(0x10B), false},  // 75 points on, 11 past the end
      {0x08, 1026, 10, point(0x10A) + 10, false},  // the fraction carries
      {0x18, 1024, 64, point(0x140), true},   // turned round at the end
      {0x18, 1024, 70, point(0x13A), true},
      {0x18, 1536, 50, point(0x135), true},
      {0x18, 1024, 128, point(0x100), false},  // and again at the start
      {0x18, 1024, 130, point(0x102), false},
      {0x48, 1024, 4, point(0x13C), true},  // looping backwards from the start: wraps to the end
  };
  for (const Case& c : cases) {
    Machine m(quiet());
    start_card(14);
    m.advance_to(100);
    std::uint64_t k0 = samples_before(100, 14);
    play(0, 0x100, 0x140, 0x100, c.frequency, c.mode);
    m.advance_to(sample_at(k0 + c.samples - 1, 14) + 1);
    EXPECT_EQ(position(), c.position) << "mode " << int(c.mode) << " f " << c.frequency << " after " << c.samples;
    EXPECT_EQ((read8(0x80) & 0x40) != 0, c.decreasing) << "mode " << int(c.mode) << " after " << c.samples;
    EXPECT_EQ(read8(0x80) & 0x01, 0);
  }
}

TEST(Gf1Voice, ANonLoopingVoiceStopsAtItsEndAndReportsTheEvent) {
  Machine m(quiet());
  Capture cap;
  cap.attach(m);
  start_card(14);
  for (std::uint32_t a = 0x100; a <= 0x140; ++a) poke(a, 50);
  m.advance_to(1000);
  std::uint64_t k0 = samples_before(1000, 14);
  play(0, 0x100, 0x140, 0x100, 1024, 0x00);
  // The voice stops while making its 64th sample; the spin-wait hint lands there.
  select_voice(0);
  while (!(read8(0x80) & 0x01)) cpu_spin_wait();
  EXPECT_EQ(m.now(), sample_at(k0 + 63, 14) + 1);
  EXPECT_EQ(read8(0x80), 0x01);
  EXPECT_EQ(position(), point(0x140));  // holds at the end
  // Both generators stopped: silent.
  m.advance_to(m.now() + 1000);
  EXPECT_EQ(cap.left(cap.size() - 1), 0);
  EXPECT_EQ(m.gf1()->next_event(m.now()), kNever);
}

TEST(Gf1Voice, APositionPastTheEndStopsOrWrapsOnTheFirstSample) {
  Machine m(quiet());
  start_card(14);
  m.advance_to(100);
  std::uint64_t k0 = samples_before(100, 14);
  play(0, 0x100, 0x140, 0x150, 1024, 0x00);
  play(1, 0x100, 0x140, 0x150, 1024, 0x08);
  // Bidirectional, 0x3C points past the end and 4 on: one whole loop length
  // past the end, where it turns and comes down to the start.
  play(2, 0x100, 0x140, 0x17C, 4096, 0x18);
  m.advance_to(sample_at(k0, 14) + 1);
  select_voice(0);
  EXPECT_EQ(read8(0x80) & 0x01, 0x01);
  EXPECT_EQ(position(), point(0x140));
  select_voice(1);
  EXPECT_EQ(read8(0x80) & 0x01, 0x00);
  EXPECT_EQ(position(), point(0x100) + point(0x11) % point(0x40));  // 0x11 points past, within the loop
  select_voice(2);
  EXPECT_EQ(position(), point(0x100));
  EXPECT_EQ(read8(0x80) & 0x41, 0x40);  // moving down
}

TEST(Gf1Voice, ARetriggerWithoutStopRestartsAtTheNewPosition) {
  Machine m(quiet());
  start_card(14);
  play(0, 0x100, 0x1000, 0x100, 1024, 0x08);
  m.advance_to(10000);
  EXPECT_GT(position(), point(0x200));
  std::uint64_t k = samples_before(10000, 14);
  write_position(0x0A, point(0x100));
  write8(0x00, 0x08);
  EXPECT_EQ(position(), point(0x100));
  m.advance_to(sample_at(k + 9, 14) + 1);
  EXPECT_EQ(position(), point(0x10A));
}

TEST(Gf1Voice, SixteenBitPointsStayInTheirBank) {
  Machine m(quiet());
  Capture cap;
  cap.attach(m);
  start_card(14);
  // Points 0x4FFFE .. 0x50001 lie at bytes 0x5FFFC .. 0x60003 of bank 1.
  const std::int16_t values[4] = {1000, -2000, 3000, -4000};
  for (int i = 0; i < 4; ++i) poke16(0x5FFFC + 2 * i, values[i]);
  m.advance_to(100);
  std::size_t k0 = samples_before(100, 14);
  play(0, 0x4FFFE, 0x50010, 0x4FFFE, 1024, 0x04 | 0x08, 0xF000, 0);
  m.advance_to(sample_at(k0 + 3, 14) + 1);
  ASSERT_EQ(cap.size(), k0 + 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(cap.left(k0 + i), values[i] / 4) << i;  // volume 1/2, output gain 1/2
  EXPECT_EQ(position(), point(0x50002));
}

TEST(Gf1Voice, InterpolatesBetweenPointsByTheFraction) {
  Machine m(quiet());
  Capture cap;
  cap.attach(m);
  start_card(14);
  poke(0x200, 0);
  poke(0x201, 64);
  m.advance_to(100);
  std::size_t k0 = samples_before(100, 14);
  select_voice(0);
  write_position(0x02, point(0x100));
  write_position(0x04, point(0x300));
  write_position(0x0A, point(0x200) + 128);  // a quarter of the way
  write16(0x01, 0);
  write8(0x0C, 0);
  write16(0x09, 0xF000);
  write8(0x00, 0x08);
  m.advance_to(sample_at(k0, 14) + 1);
  EXPECT_EQ(cap.left(k0), 16 * 256 / 4);
}

TEST(Gf1Ramp, VolumeRampsMoveByRateAndStopAtTheirBounds) {
  struct Case {
    std::uint16_t from;
    std::uint8_t rate, low, high, control;
    std::uint64_t samples;
    std::uint16_t volume;
    bool stopped;
  };
  const Case cases[] = {
      {0x1000, 0x3F, 0x10, 0xE0, 0x00, 1, 0x1000 + 63 * 16, false},
      {0x1000, 0x3F, 0x10, 0xE0, 0x00, 52, 0x1000 + 52 * 63 * 16, false},
      {0x1000, 0x3F, 0x10, 0xE0, 0x00, 53, 0xE000, true},  // passes the bound: holds at it
      {0x1000, 0x7F, 0x10, 0xE0, 0x00, 7, 0x1000, false},  // every 8 samples
      {0x1000, 0x7F, 0x10, 0xE0, 0x00, 8, 0x1000 + 63 * 16, false},
      {0x1000, 0x81, 0x10, 0xE0, 0x00, 64, 0x1010, false},  // every 64 samples, step 1
      {0x1000, 0xC1, 0x10, 0xE0, 0x00, 511, 0x1000, false},  // every 512 samples
      {0x1000, 0xC1, 0x10, 0xE0, 0x00, 512, 0x1010, false},
      {0xE000, 0x3F, 0x04, 0xFC, 0x40, 55, 0xE000 - 55 * 63 * 16, false},
      {0xE000, 0x3F, 0x04, 0xFC, 0x40, 56, 0x0400, true},
      {0x0BE0, 0x3F, 0x04, 0xFC, 0x40, 2, 0x0400, true},    // lands on the bound: stops there
      {0xE000, 0x3F, 0x04, 0xFC, 0x44, 55, 0x0770, false},  // looping: from the low bound back to the high
      {0xE000, 0x3F, 0x04, 0xFC, 0x44, 56, 0xFC00, false},
      {0x1000, 0x3F, 0x10, 0x10, 0x40, 0, 0x1000, true},  // at the bound: stops at once
      {0x0800, 0x3F, 0x10, 0xE0, 0x40, 0, 0x1000, true},  // beyond it: stops at the bound
  };
  for (const Case& c : cases) {
    Machine m(quiet());
    start_card(14);
    m.advance_to(100);
    std::uint64_t k0 = samples_before(100, 14);
    select_voice(5);
    write16(0x09, c.from);
    write8(0x06, c.rate);
    write8(0x07, c.low);
    write8(0x08, c.high);
    write8(0x0D, c.control);
    if (c.samples) m.advance_to(sample_at(k0 + c.samples - 1, 14) + 1);
    EXPECT_EQ(read16(0x89), c.volume) << "from " << c.from << " rate " << int(c.rate) << " after " << c.samples;
    EXPECT_EQ((read8(0x8D) & 0x01) != 0, c.stopped) << "from " << c.from << " after " << c.samples;
  }
}

TEST(Gf1Ramp, TheSpinWaitHintJumpsToTheRampsEnd) {
  Machine m(quiet());
  start_card(14);
  m.advance_to(777);
  std::uint64_t k0 = samples_before(777, 14);
  select_voice(2);
  write16(0x09, 0xE000);
  write8(0x07, 0x04);
  write8(0x08, 0xFC);
  write8(0x0D, 0x40);
  int passes = 0;
  while (!(read8(0x8D) & 0x01)) {
    cpu_spin_wait();
    ++passes;
  }
  EXPECT_EQ(m.now(), sample_at(k0 + 55, 14) + 1);
  EXPECT_EQ(passes, 1);
  EXPECT_EQ(read16(0x89), 0x0400);
}

namespace {

// Rising zero crossings of one channel, as fractional sample indices.
std::vector<double> rising_crossings(const Capture& cap, std::size_t from, bool left) {
  std::vector<double> at;
  for (std::size_t i = from + 1; i < cap.size(); ++i) {
    double a = left ? cap.left(i - 1) : cap.right(i - 1);
    double b = left ? cap.left(i) : cap.right(i);
    if (a < 0 && b >= 0) at.push_back(static_cast<double>(i - 1) + a / (a - b));
  }
  return at;
}

double energy(const Capture& cap, std::size_t from, bool left) {
  double e = 0;
  for (std::size_t i = from; i < cap.size(); ++i) {
    double s = left ? cap.left(i) : cap.right(i);
    e += s * s;
  }
  return e;
}

// A 64-point 8-bit sine at card address 0, with its first point repeated
// behind the loop for the interpolation.
void write_sine() {
  for (std::uint32_t i = 0; i <= 64; ++i)
    poke(i, static_cast<std::uint8_t>(static_cast<std::int8_t>(std::lround(100 * std::sin(2 * M_PI * (i % 64) / 64)))));
}

}  // namespace

TEST(Gf1Sound, ASineSampleSoundsAtTheFrequencyTheSettingGives) {
  struct Case {
    unsigned voices;
    std::uint16_t frequency;
    double points_per_second;  // the figure to meet within 0.5 %
  };
  const Case cases[] = {
      {14, 194, 8358}, {14, 388, 2 * 8358}, {14, 776, 4 * 8358}, {14, 98, 98 / 1024.0 * 44100}, {32, 442, 8358},
  };
  for (const Case& c : cases) {
    Machine m(quiet());
    Capture cap;
    cap.attach(m);
    start_card(c.voices);
    write_sine();
    play(0, 0, 64, 0, c.frequency, 0x08, 0xE000, 0);
    std::size_t from = cap.size();
    m.advance_to(2 * kPitHz);
    std::vector<double> at = rising_crossings(cap, from, true);
    ASSERT_GT(at.size(), 10u);
    double rate = 617400.0 / c.voices;
    double tone = (at.size() - 1) / ((at.back() - at.front()) / rate);
    EXPECT_NEAR(tone * 64, c.points_per_second, c.points_per_second * 0.005)
        << c.voices << " voices, frequency " << c.frequency;
    EXPECT_EQ(energy(cap, from, false), 0.0);
  }
}

TEST(Gf1Sound, PanPutsTheEnergyWhereItPoints) {
  std::vector<double> total;
  for (std::uint8_t pan = 0; pan < 16; ++pan) {
    Machine m(quiet());
    Capture cap;
    cap.attach(m);
    start_card(14);
    write_sine();
    play(0, 0, 64, 0, 194, 0x08, 0xE000, pan);
    std::size_t from = cap.size();
    m.advance_to(kPitHz / 4);
    double l = energy(cap, from, true), r = energy(cap, from, false);
    if (pan == 0) {
      EXPECT_EQ(r, 0.0);
    }
    if (pan == 15) {
      EXPECT_EQ(l, 0.0);
    }
    if (pan == 7) {
      EXPECT_GT(l, r);
    }
    if (pan == 8) {
      EXPECT_LT(l, r);
    }
    total.push_back(l + r);
  }
  // Constant power: the sum is the same wherever the voice stands.
  for (double t : total) EXPECT_NEAR(t / total[0], 1.0, 0.01);
}

TEST(Gf1Sound, VoicesAboveTheActiveCountAreNotMixed) {
  Machine m(quiet());
  Capture cap;
  cap.attach(m);
  start_card(14);
  write_sine();
  play(20, 0, 64, 0, 194, 0x08, 0xE000, 0);
  std::size_t from = cap.size();
  m.advance_to(kPitHz / 10);
  EXPECT_EQ(energy(cap, from, true), 0.0);
  write8(0x0E, 0xDF);  // 32 voices: now it sounds
  from = cap.size();
  m.advance_to(kPitHz / 5);
  EXPECT_GT(energy(cap, from, true), 0.0);
}

TEST(Gf1Sound, ManyLoudVoicesSaturateInsteadOfWrapping) {
  Machine m(quiet());
  Capture cap;
  cap.attach(m);
  start_card(32);
  for (std::uint32_t a = 0; a <= 64; ++a) poke(a, 127);
  for (std::uint8_t v = 0; v < 32; ++v) play(v, 0, 64, 0, 194, 0x08, 0xFFF0, 0);
  m.advance_to(10000);
  EXPECT_EQ(cap.left(cap.size() - 1), 32767);
}

TEST(Gf1Sound, VectorAndPlainMixingGiveTheSameOutput) {
  auto render = [] {
    Machine m(quiet());
    Capture cap;
    cap.attach(m);
    start_card(20);
    for (std::uint32_t a = 0; a < 0x1000; ++a) poke(a, static_cast<std::uint8_t>((a * 37) ^ (a >> 3)));
    for (std::uint32_t a = 0; a < 0x400; ++a) poke(0x5FC00 + a, static_cast<std::uint8_t>(a * 91 + 7));
    for (std::uint8_t v = 0; v < 20; ++v) {
      bool wide = v % 3 == 0;
      std::uint32_t start = wide ? 0x4FE00 + v : 0x100 + 16 * v;  // the 16-bit ones run over a bank's end
      std::uint8_t mode = static_cast<std::uint8_t>((wide ? 0x04 : 0) | (v % 4 ? 0x08 : 0) | (v % 5 == 1 ? 0x10 : 0) |
                                                    (v % 7 == 2 ? 0x40 : 0));
      play(v, start, wide ? 0x50100 : start + 0x300 + 11 * v, start + 3 * v, static_cast<std::uint16_t>(100 + 413 * v), mode,
           static_cast<std::uint16_t>(0x9000 + 0x700 * v), static_cast<std::uint8_t>(v % 16));
      if (v % 2) {
        write8(0x07, 0x20);
        write8(0x08, 0xF0);
        write8(0x06, static_cast<std::uint8_t>(v * 13));
        write8(0x0D, static_cast<std::uint8_t>(v % 4 == 1 ? 0x40 : 0x00));
      }
    }
    m.advance_to(kPitHz / 5);
    return cap.frames;
  };
  const gf1_mixer::Mixing was = gf1_mixer::set_mixing(gf1_mixer::Mixing::vector_512);
  std::vector<std::int16_t> wide_mix = render();
  gf1_mixer::set_mixing(gf1_mixer::Mixing::vector);
  std::vector<std::int16_t> vector_mix = render();
  gf1_mixer::set_mixing(gf1_mixer::Mixing::vector_gather);
  std::vector<std::int16_t> gather_mix = render();
  gf1_mixer::set_mixing(gf1_mixer::Mixing::plain);
  std::vector<std::int16_t> plain_mix = render();
  gf1_mixer::set_mixing(was);
  ASSERT_EQ(vector_mix.size(), plain_mix.size());
  EXPECT_TRUE(wide_mix == plain_mix);
  EXPECT_TRUE(vector_mix == plain_mix);
  EXPECT_TRUE(gather_mix == plain_mix);
  std::size_t nonzero = 0;
  for (std::int16_t s : plain_mix) nonzero += s != 0;
  EXPECT_GT(nonzero, plain_mix.size() / 2);
}

// A short loop's runs mixed in one piece from its points laid out straight
// give what pass-by-pass runs give: the output, and the position and
// direction read back between runs, for loops of both kinds and widths, at
// steps that hit the ends exactly, that pass a whole loop in a sample, from
// before the loop start and with a fraction; with a slow ramp splitting the
// runs, after card memory changes under a laid-out loop, and with a loop
// that cannot be laid out (its end point differs from its first).
TEST(Gf1Voice, ALoopLaidOutStraightPlaysAsPassByPass) {
  struct Case {
    std::uint8_t mode;
    std::uint32_t start, end, at;  // points
    std::uint16_t frequency;
    std::uint32_t fraction;  // of the first position
  };
  const Case cases[] = {
      {0x18, 0x100, 0x140, 0x100, 1024, 0},    {0x18, 0x100, 0x140, 0x120, 1024, 0},   // exact hits at both ends
      {0x18, 0x100, 0x140, 0x0F0, 5000, 0x55},  {0x58, 0x100, 0x107, 0x103, 9000, 0},  // down; passes in a sample
      {0x18, 0x100, 0x101, 0x100, 333, 0x1FF},   {0x18, 0x100, 0x140, 0x140, 1024, 0},  // a loop of one point; at the end
      {0x08, 0x200, 0x230, 0x200, 6144, 0},      {0x08, 0x200, 0x230, 0x1F0, 1000, 0x10},  // forward, the end point as the first
      {0x08, 0x300, 0x330, 0x300, 6000, 0},      // forward, the end point differs: pass by pass
      {0x1C, 0x40100, 0x40140, 0x40100, 4096, 0}, {0x5C, 0x40100, 0x40133, 0x40110, 2000, 0x1},
      {0x0C, 0x40200, 0x40240, 0x40200, 3000, 0}, {0x1C, 0x5FFF0, 0x60020, 0x60000, 4000, 0},  // across a bank: pass by pass
  };
  auto render = [&](const Case& c, bool layouts, std::vector<std::uint32_t>& states) {
    Machine m(quiet());
    m.gf1()->set_loop_layouts(layouts);
    Capture cap;
    cap.attach(m);
    start_card(14);
    for (std::uint32_t a = 0; a < 0x400; ++a) poke(a, static_cast<std::uint8_t>(a * 29 + (a >> 2)));
    poke(0x230, peek(0x200));
    // 16-bit points 0x40000 on (and 0x60000 on, the same bank's words) and
    // the last of the bank below 0x60000; point 0x40240 as 0x40200.
    for (std::uint32_t b = 0x40000; b < 0x40500; b += 2) poke16(b, static_cast<std::int16_t>(b * 977 - 30000));
    poke16(0x40480, static_cast<std::int16_t>(0x40400 * 977 - 30000));
    for (std::uint32_t b = 0x7FFE0; b < 0x80000; b += 2) poke16(b, static_cast<std::int16_t>(b * 7));
    play(0, c.start, c.end, c.at, c.frequency, c.mode, 0xE000, 3);
    write_position(0x0A, point(c.at) | c.fraction);
    play(1, 0x10, 0x300, 0x10, 700, 0x08, 0xD000, 12);  // a voice that never reaches its loop's ends in a run
    for (int part = 0; part < 6; ++part) {
      m.advance_to(kPitHz / 100 * (part + 1));
      select_voice(0);
      states.push_back(position());
      states.push_back(read8(0x80));
      if (part == 1) {
        // A slow ramp down: runs end at each of its steps.
        write8(0x06, 0x41);
        write8(0x07, 0x10);
        write8(0x08, 0xF0);
        write8(0x0D, 0x40);
      }
      if (part == 3) {
        poke(0x105, 0x7F);
        poke16(0x40210, 0x1234);
        poke16(0x40402, -5);
      }
    }
    return cap.frames;
  };
  for (const Case& c : cases) {
    std::vector<std::uint32_t> straight_states, pass_states;
    const std::vector<std::int16_t> straight = render(c, true, straight_states);
    const std::vector<std::int16_t> passes = render(c, false, pass_states);
    ASSERT_EQ(straight.size(), passes.size());
    EXPECT_TRUE(straight == passes) << "mode " << int(c.mode) << " loop " << c.start << " step " << c.frequency;
    EXPECT_EQ(straight_states, pass_states) << "mode " << int(c.mode) << " loop " << c.start << " step " << c.frequency;
  }
}

// Ramps that move the volume after every sample, mixed with the mixer's own
// gains where it has them: the same output as sample by sample, up and down,
// once, looping and turning, fast and still, from inside and outside their
// bounds, restarted on the way.
TEST(Gf1Sound, FastRampsMixTheSameWithAndWithoutVectors) {
  auto render = [] {
    Machine m(quiet());
    Capture cap;
    cap.attach(m);
    start_card(16);
    for (std::uint32_t a = 0; a < 0x2000; ++a) poke(a, static_cast<std::uint8_t>((a * 53) ^ (a >> 2)));
    for (std::uint8_t v = 0; v < 16; ++v) {
      play(v, 0x100 + 64 * v, 0x900 + 64 * v, 0x100 + 64 * v, static_cast<std::uint16_t>(300 + 211 * v),
           static_cast<std::uint8_t>(0x08 | (v % 3 == 1 ? 0x04 : 0)), static_cast<std::uint16_t>((0x180 + 0xF3 * v) << 4),
           static_cast<std::uint8_t>(v % 16));
      constexpr std::uint8_t kSteps[] = {1, 13, 63, 0, 5, 40, 2, 63};
      constexpr std::uint8_t kControls[] = {0x00, 0x40, 0x04, 0x44, 0x0C, 0x4C, 0x00, 0x04};
      write8(0x06, kSteps[v % 8]);
      write8(0x07, static_cast<std::uint8_t>(v < 8 ? 0x10 : 0x90));  // some start above their bounds
      write8(0x08, static_cast<std::uint8_t>(v < 8 ? 0xF0 : 0xC0));
      write8(0x0D, kControls[v % 8]);
    }
    m.advance_to(kPitHz / 20);
    for (std::uint8_t v = 0; v < 16; v += 3) {
      select_voice(v);
      write16(0x09, static_cast<std::uint16_t>((0x400 + 0x91 * v) << 4));
      write8(0x0D, static_cast<std::uint8_t>(v % 2 ? 0x0C : 0x40));
    }
    m.advance_to(kPitHz / 5);
    return cap.frames;
  };
  const gf1_mixer::Mixing was = gf1_mixer::set_mixing(gf1_mixer::Mixing::vector);
  std::vector<std::int16_t> vector_mix = render();
  gf1_mixer::set_mixing(gf1_mixer::Mixing::plain);
  std::vector<std::int16_t> plain_mix = render();
  gf1_mixer::set_mixing(was);
  EXPECT_TRUE(vector_mix == plain_mix);
  std::size_t nonzero = 0;
  for (std::int16_t s : plain_mix) nonzero += s != 0;
  EXPECT_GT(nonzero, plain_mix.size() / 2);
}

// The mixer alone: every way of fetching points gives the same mix (and the
// same points for the fast ramps), at the steps around the largest that a
// window of points covers, both ways, at the top of card memory and at the
// end of a bank's 16-bit points, for runs of whole groups of eight samples
// and of part groups.
TEST(Gf1Mixer, EveryWayOfFetchingPointsMixesTheSame) {
  constexpr std::uint32_t kTop = Gf1::kMemoryBytes;
  std::vector<std::uint8_t> memory(kTop + 16 + gf1_mixer::kReadSlack);
  std::uint32_t seed = 12345;
  for (std::uint8_t& b : memory) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>(seed >> 16);
  }
  struct Case {
    bool data16;
    std::uint32_t point;  // the first point's address
    std::int32_t step;
    std::uint32_t n;
  };
  const Case cases[] = {
      {false, 0x100, 1, 64},        {false, 0x100, 511, 67},      {false, 0x100, 1023, 64},
      {false, 0x100, 1024, 64},     {false, 0x100, 1025, 64},     {false, 0x100, 4000, 40},
      {false, 0x800, -1, 64},       {false, 0x800, -1024, 64},    {false, 0x800, -1025, 61},
      {false, 0x100, 0, 16},        {false, kTop - 140, 1024, 64}, {false, kTop - 2, 9, 64},
      {true, 0x40100, 700, 64},     {true, 0x40100, 1024, 67},    {true, 0x40800, -1024, 64},
      {true, 0x40100, 1025, 64},    {true, 0x40100, -3000, 40},   {true, 0xDFF00, 1024, 64},
      {true, 0xFFF70, 1000, 64},    {true, 0x5FFF0, 1000, 64},    {true, 0xDFFF0, 100, 16},
      // The largest steps of a window for each half of a group, and one more;
      // runs of fewer than eight samples and ones that end in a part group.
      {false, 0x100, 2389, 64},     {false, 0x100, 2390, 61},     {false, 0x900, -2389, 59},
      {false, 0x900, -2390, 64},    {false, kTop - 50, 2389, 9},  {false, 0x100, 700, 1},
      {false, 0x800, -300, 7},      {true, 0x40100, 513, 3},      {true, 0x40800, -700, 13},
      {true, 0x40800, -1025, 21},   {true, 0x40100, 1, 1},
      // The largest steps of a window for each pair of samples, and one more.
      {false, 0x100, 7168, 64},     {false, 0x100, 7169, 40},     {false, 0x2000, -7168, 45},
      {false, 0x2000, -5000, 64},   {true, 0x40100, 3072, 64},    {true, 0x40100, 3073, 40},
      {true, 0x42000, -3072, 61},   {true, 0x42000, -2000, 3},    {false, kTop - 200, 7000, 11},
      // Runs that end at the first points of memory or of a part of a bank
      // (16-bit points count within 128 Ki points), in whole groups or not.
      {false, 0x20, -2000, 9},      {false, 0x20, -2000, 5},      {false, 0x30, -7000, 3},
      {true, 0x60012, -1024, 9},    {true, 0x6000C, -3000, 3},    {true, 0x7FE00, 3000, 83},
      {true, 0x3FFA0, 1024, 47},
      // Runs up to the last points of memory, whose last part group's
      // windows lie past them.
      {false, kTop - 98, 7168, 9},  {true, 0xFFFFF - 49, 3072, 9}, {false, kTop - 40, 2389, 9},
      {false, kTop - 226, 7168, 17}, {true, 0xFFFFF - 98, 3072, 17}, {false, kTop - 76, 2389, 16},
  };
  const gf1_mixer::SideGain left{23456, 3}, right{-1, 0};
  const gf1_mixer::SideGain quiet_left{31000, 14}, quiet_right{7, 9};
  const gf1_mixer::Mixing was = gf1_mixer::set_mixing(gf1_mixer::Mixing::plain);
  for (const Case& c : cases) {
    for (bool loud : {true, false}) {
      std::vector<std::vector<std::int32_t>> mixes;
      for (gf1_mixer::Mixing mixing : {gf1_mixer::Mixing::plain, gf1_mixer::Mixing::vector_gather,
                                       gf1_mixer::Mixing::vector, gf1_mixer::Mixing::vector_512}) {
        gf1_mixer::set_mixing(mixing);
        // The mix's slack past the run must come back as it was.
        std::vector<std::int32_t> l(c.n + gf1_mixer::kMixSlack, 1000), r(c.n + gf1_mixer::kMixSlack, -1000);
        std::vector<std::int16_t> scratch(c.n);
        gf1_mixer::mix_run(memory.data(), c.data16, (c.point << 9) | 0x15B, c.step, c.n, loud ? left : quiet_left,
                           loud ? right : quiet_right, l.data(), r.data(), scratch.data());
        for (std::uint32_t i = c.n; i < l.size(); ++i) {
          EXPECT_EQ(l[i], 1000) << "slack after point " << c.point << " step " << c.step;
          EXPECT_EQ(r[i], -1000) << "slack after point " << c.point << " step " << c.step;
        }
        l.insert(l.end(), r.begin(), r.end());
        mixes.push_back(l);
      }
      EXPECT_EQ(mixes[1], mixes[0]) << "gathered, point " << c.point << " step " << c.step;
      EXPECT_EQ(mixes[2], mixes[0]) << "window, point " << c.point << " step " << c.step;
      EXPECT_EQ(mixes[3], mixes[0]) << "16-sample window, point " << c.point << " step " << c.step;
    }
    // The points alone, as the fast ramps take them: nothing written past the run.
    std::vector<std::vector<std::int16_t>> points;
    for (gf1_mixer::Mixing mixing : {gf1_mixer::Mixing::plain, gf1_mixer::Mixing::vector}) {
      gf1_mixer::set_mixing(mixing);
      std::vector<std::int16_t> out(c.n + 8, 77);
      gf1_mixer::interpolate_run(memory.data(), c.data16, (c.point << 9) | 0x15B, c.step, c.n, out.data());
      points.push_back(out);
    }
    EXPECT_EQ(points[1], points[0]) << "points, point " << c.point << " step " << c.step;
    EXPECT_EQ(points[0][c.n], 77) << "points, point " << c.point << " step " << c.step;
  }
  gf1_mixer::set_mixing(was);
}

// The mixer's gains for a ramp moving the volume after every sample are the
// voice's own: every volume at every pan position, the volume moving up,
// down or not at all, mixed into a mix that holds something already, in
// runs that end in whole groups of eight samples and in part groups.
TEST(Gf1Mixer, RampGainsAreTheVoicesGains) {
  const gf1_mixer::Mixing was = gf1_mixer::set_mixing(gf1_mixer::Mixing::vector);
  const std::int16_t kPoints[] = {32767, -32768, 1, -1, 12345, -20000, 0, 255, -7, 30000, -129};
  struct Case {
    std::int32_t first, step;
  };
  const Case cases[] = {{0, 1}, {4095, -1}, {3, 7}, {4095, -63}, {1, 0}, {256, 0}, {4095, 0}, {0, 0}, {17, 61}, {4090, 1}};
  bool mixed_any = false;
  for (std::uint8_t pan = 0; pan < 16; ++pan) {
    for (const Case& c : cases) {
      const std::int32_t last = c.step > 0 ? 4095 : 0;
      const std::uint32_t n = c.step == 0 ? 64 : static_cast<std::uint32_t>((last - c.first) / c.step + 1);
      std::vector<std::int16_t> points(n);
      for (std::uint32_t k = 0; k < n; ++k) points[k] = kPoints[k % std::size(kPoints)];
      // With the mix's slack past the run, which must come back as it was.
      std::vector<std::int32_t> l(n + gf1_mixer::kMixSlack, 1000), r(n + gf1_mixer::kMixSlack, -1000);
      std::vector<std::int32_t> want_l = l, want_r = r;
      const std::uint32_t done =
          gf1_mixer::mix_ramp(points.data(), n, c.first, c.step, static_cast<std::int32_t>(gf1_pan::kLeft[pan]),
                              static_cast<std::int32_t>(gf1_pan::kRight[pan]), l.data(), r.data());
      ASSERT_LE(done, n);
      mixed_any |= done > 0;
      Gf1Voice voice;
      voice.pan = pan;
      for (std::uint32_t k = 0; k < done; ++k) {
        voice.volume = static_cast<std::uint16_t>(c.first + c.step * static_cast<std::int32_t>(k));
        voice.update_gain();
        gf1_mixer::mix_point(points[k], {voice.gain_left, voice.shift_left}, want_l[k]);
        gf1_mixer::mix_point(points[k], {voice.gain_right, voice.shift_right}, want_r[k]);
      }
      EXPECT_EQ(l, want_l) << "pan " << int{pan} << " from volume " << c.first << " step " << c.step;
      EXPECT_EQ(r, want_r) << "pan " << int{pan} << " from volume " << c.first << " step " << c.step;
    }
  }
  gf1_mixer::set_mixing(was);
  if (!mixed_any) GTEST_SKIP() << "the host has no vector mixer";
}
