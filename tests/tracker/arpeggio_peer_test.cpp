// Arpeggio against libopenmpt, which plays it as the trackers that write
// XM songs do (libxmp plays it the other way round): at speeds that are
// multiples of 3 the import swaps the two offsets so that each row plays
// base, +y, +x, tick by tick.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/tracker/openmpt_peer.h"
#include "tests/tracker/xm_fixture.h"
#include "tools/tracker/xm_writer.h"

namespace {

using namespace xm_test;

// The offset in semitones (0, 3 or 7) nearest to what libopenmpt played on
// a tick, from its zero crossings against the note's own.
int offset_heard(int crossings, int base) {
  int best = 0;
  for (int k : {0, 3, 7})
    if (std::abs(crossings - base * std::exp2(k / 12.0)) < std::abs(crossings - base * std::exp2(best / 12.0))) best = k;
  return best;
}

TEST(ArpeggioPeer, PlaysBaseThenYThenXOnEachRowAsLibopenmptDoes) {
  for (unsigned speed : {3u, 6u}) {
    SCOPED_TRACE("speed " + std::to_string(speed));
    tracker::XmSong s = song(1, 8);
    s.speed = static_cast<std::uint16_t>(speed);
    cell(s, 0, 0, 0) = {.note = 73, .instrument = 1};
    for (unsigned r = 2; r < 6; ++r) cell(s, 0, r, 0) = {.effect = 0, .param = 0x37};
    const unsigned ticks = 8 * speed;
    const openmpt_peer::Song peer = openmpt_peer::play(tracker::write_xm(s), ticks);
    ASSERT_EQ(peer.error, "");
    ASSERT_EQ(peer.ticks.size(), ticks);
    const std::vector<Tick> ours = play(imported(s), ticks);
    const int base = peer.ticks[speed].crossings;  // row 1: the note alone
    for (unsigned k = 2 * speed; k < 6 * speed; ++k) {
      SCOPED_TRACE("tick " + std::to_string(k));
      const int offset = -ours[k].ch[0].pitch / 256 - (73 - 49);  // semitones above the note
      EXPECT_EQ(offset, offset_heard(peer.ticks[k].crossings, base));
    }
  }
}

TEST(ArpeggioPeer, AtOtherSpeedsTheImportSaysItStaysDifferent) {
  tracker::XmSong s = song(1, 8);
  s.speed = 4;
  cell(s, 0, 0, 0) = {.note = 49, .instrument = 1, .effect = 0, .param = 0x37};
  const tracker::ImportResult r = import(s);
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r.adjusted.size(), 1u);
  EXPECT_NE(r.adjusted[0].find("stays different: arpeggio at a speed that is not a multiple of 3"), std::string::npos)
      << r.adjusted[0];
}

}  // namespace
