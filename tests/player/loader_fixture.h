#pragma once
// The loader tests' module and fixture: a small module that uses most of
// the format, and a fresh PC and player state for each test.
#include <cstdint>

#include "player/player.h"
#include "tests/support/player_fixture.h"
#include "tools/writers/mxm_builder.h"

namespace loader_test {

inline constexpr std::uint32_t kNoCard = player::kPortSourceDirect | 0;

// Two channels, two orders over two patterns, one instrument with an 8-bit
// and a 16-bit sample, a three-point volume envelope.
inline tools::Module small_module() {
  tools::Module m;
  m.channels = 2;
  m.speed = 6;
  m.tempo = 125;
  m.orders = {0, 1};
  tools::Pattern p0{4};
  p0.put(0, {.channel = 0, .note = tools::note("C-4"), .instrument = 1, .volume = tools::volcol::set(32)});
  p0.put(2, {.channel = 1, .effect = tools::effect::S, .param = 7});
  tools::Pattern p1{2};
  p1.put(1, {.channel = 1, .note = tools::kKeyOff});
  m.patterns = {p0, p1};

  tools::Sample s8;
  s8.points = {10, -20, 30, -40, 50};
  s8.default_volume = 40;
  s8.default_panning = 200;
  tools::Sample s16 = tools::Sample::square16(8, 4, 1000);
  s16.transpose = -256;
  tools::Instrument ins;
  ins.samples = {s8, s16};
  ins.map(tools::note("C-5"), tools::kHighestNote, 1);
  ins.fadeout = 512;
  ins.autovib = {.wave = 2, .sweep = 10, .depth = 8, .rate = 4};
  ins.volume_envelope = tools::Envelope::at_ticks({{0, 64}, {4, 32}, {12, 0}});
  ins.volume_envelope.sustain = 1;
  m.instruments = {ins};
  return m;
}

class LoaderTest : public player_test::PlayerTest {};

}  // namespace loader_test
