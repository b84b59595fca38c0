// Where a song comes round, against the peers: songs that come round
// through breaks, jumps, the restart position and pattern loops end where
// libxmp and libopenmpt end them; and a song's repetition is found however
// long it takes to come about.
#include <gtest/gtest.h>

#include <functional>

#include "libvrede/player_run.h"
#include "libvrede/song_loop.h"
#include "player/player.h"
#include "tests/tracker/openmpt_peer.h"
#include "tests/tracker/xm_fixture.h"
#include "tests/tracker/xmp_peer.h"
#include "tools/analysis/show_recording.h"
#include "tools/tracker/xm_writer.h"

namespace {

using namespace xm_test;

struct FlowSong {
  const char* name;
  std::function<void(tracker::XmSong&)> build;
};

void fx(tracker::XmSong& s, unsigned pattern, unsigned row, unsigned channel, std::uint8_t e, std::uint8_t p) {
  tracker::XmCell& c = cell(s, pattern, row, channel);
  c.effect = e;
  c.param = p;
}

constexpr std::uint8_t kB = 11, kD = 13, kE = 14;

const FlowSong kFlowSongs[] = {
    {"plays through and starts over", [](tracker::XmSong&) {}},
    {"restart position 1", [](tracker::XmSong& s) {
       s.patterns.resize(2);
       s.orders = {0, 1, 1};
       s.restart = 1;
     }},
    {"position jump back to order 1", [](tracker::XmSong& s) {
       s.patterns.resize(2);
       s.orders = {0, 1, 0, 1};
       fx(s, 1, 5, 0, kB, 1);
     }},
    {"pattern break back into the middle of the song", [](tracker::XmSong& s) {
       s.patterns.resize(2);
       s.orders = {0, 1};
       fx(s, 1, 3, 0, kB, 0);
       fx(s, 1, 3, 1, kD, 0x05);
     }},
    {"pattern loop, then a break back onto its end", [](tracker::XmSong& s) {
       s.speed = 1;
       fx(s, 0, 0, 0, kE, 0x60);
       fx(s, 0, 3, 0, kE, 0x61);
       fx(s, 0, 7, 0, kB, 0);
       fx(s, 0, 7, 1, kD, 0x03);
     }},
};

TEST(SongLoopPeer, SongsComeRoundWhereBothPeersEndThem) {
  for (const FlowSong& f : kFlowSongs) {
    SCOPED_TRACE(f.name);
    tracker::XmSong s = song(2, 8);
    f.build(s);
    const std::vector<std::uint8_t> xm = tracker::write_xm(s);
    const double ours = song_seconds(imported(s));
    const xmp_peer::Song xmp = xmp_peer::play(xm, 0);
    const openmpt_peer::Song openmpt = openmpt_peer::play(xm, 0);
    ASSERT_EQ(xmp.error, "");
    ASSERT_EQ(openmpt.error, "");
    // A tick at BPM 125 is 20 ms; the player's ticks are 0.02 % longer.
    EXPECT_NEAR(ours, xmp.seconds, 0.005) << "libxmp";
    EXPECT_NEAR(ours, openmpt.seconds, 0.005) << "libopenmpt";
  }
}

// After a pattern loop on its pattern's last row, the next pattern starts
// at the loop's start row, as libopenmpt plays it (libxmp starts it at row
// 0): the song's length tells.
TEST(SongLoopPeer, ALoopOnAPatternsLastRowSendsTheNextPatternToItsStartRowAsLibopenmptDoes) {
  tracker::XmSong s = song(2, 8);
  s.speed = 1;
  s.patterns.resize(2);
  s.patterns[1].rows = 8;
  s.orders = {0, 1};
  fx(s, 0, 4, 1, kE, 0x60);
  fx(s, 0, 7, 1, kE, 0x61);
  const std::vector<std::uint8_t> xm = tracker::write_xm(s);
  const openmpt_peer::Song openmpt = openmpt_peer::play(xm, 0);
  ASSERT_EQ(openmpt.error, "");
  EXPECT_NEAR(song_seconds(imported(s)), openmpt.seconds, 0.005);  // 8 + 4 rows, then rows 4 to 7 of pattern 1
  EXPECT_NEAR(openmpt.seconds, 16 * 0.02, 0.005);
}

// The come-round and the repetition of the song, tick by tick: when each
// watch reports, in ticks from the start.
struct Reports {
  std::vector<unsigned> loops, repeats;
};
Reports watch(const std::vector<std::uint8_t>& mxm, unsigned ticks) {
  Reports r;
  vrede::SongLoopWatch loop;
  vrede::SongCycleWatch cycle;
  vrede::PlayerRun run;
  run.max_ticks = ticks;
  unsigned tick = 0;
  vrede::run_player(mxm, run, [&](platform::Counts) {
    if (vrede::watch_song_loop(loop, player::player_state)) r.loops.push_back(tick);
    if (vrede::watch_song_cycle(cycle, player::player_state)) r.repeats.push_back(tick);
    ++tick;
    return true;
  });
  return r;
}

TEST(SongLoop, TheRepetitionBeginsWhereTheSequencingStateComesBack) {
  // One order at speed 1: rows 0-3 twice (E61), then 4-7, then a break back
  // to row 3. The song has come round there (row 3 again, not by the loop),
  // but its loop counter now sends row 3 on to row 4 (the loop's start row
  // has moved on past it), so the repetition is rows 3-7 with row 3 passed
  // twice, once looping and once not: 10 rows, the first from tick 12.
  tracker::XmSong s = song(2, 8);
  s.speed = 1;
  fx(s, 0, 0, 0, kE, 0x60);
  fx(s, 0, 3, 0, kE, 0x61);
  fx(s, 0, 7, 0, kB, 0);
  fx(s, 0, 7, 1, kD, 0x03);
  const Reports r = watch(imported(s), 60);
  ASSERT_GE(r.loops.size(), 2u);
  EXPECT_EQ(r.loops[0], 12u);
  ASSERT_EQ(r.repeats.size(), 4u);
  EXPECT_EQ(r.repeats[0], 22u);
  EXPECT_EQ(r.repeats[1] - r.repeats[0], 10u);
  EXPECT_EQ(r.repeats[2] - r.repeats[1], 10u);
}

TEST(SongLoop, AShowWaitingForAValueItsSongNeverSetsIsFoundOutHoweverLongTheSongTakesToComeRound) {
  // 256 orders of a 256-row pattern at speed 31 and tempo 32 (78 ms a
  // tick): 44 hours before the song comes round, and no sync value.
  tools::Module m;
  m.channels = 1;
  m.speed = 31;
  m.tempo = 32;
  m.patterns.emplace_back(256);
  m.orders.assign(256, 0);
  tools::ShowTimeline timeline;
  tools::SyncRecording recording;
  ASSERT_EQ(tools::record_show(m.build(), timeline, recording), "");
  ASSERT_TRUE(timeline.stall);
  EXPECT_EQ(timeline.stall->value, 1);
  const double hours = static_cast<double>(timeline.stall->give_up) / platform::kPitHz / 3600;
  EXPECT_GT(hours, 88.0);  // two periods: the first repeat, then one whole period more
  EXPECT_LT(hours, 89.0);
}

}  // namespace
