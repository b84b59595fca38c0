#include "tests/tracker/xm_fixture.h"

#include "player/player.h"
#include "libvrede/player_run.h"
#include "tools/tracker/xm_writer.h"

namespace xm_test {

tracker::XmSample square(std::uint32_t length, bool sixteen_bit) {
  tracker::XmSample s;
  s.sixteen_bit = sixteen_bit;
  for (std::uint32_t k = 0; k < length; ++k)
    s.points.push_back(static_cast<std::int16_t>((k % 16 < 8 ? 1 : -1) * (sixteen_bit ? 20000 : 100)));
  s.loop_type = 1;
  s.loop_length = length;
  return s;
}

tracker::XmInstrument single(tracker::XmSample sample) {
  tracker::XmInstrument ins;
  ins.samples.push_back(std::move(sample));
  return ins;
}

tracker::XmSong song(unsigned channels, unsigned rows) {
  tracker::XmSong s;
  s.name = "test";
  s.channels = static_cast<std::uint16_t>(channels);
  s.orders = {0};
  s.speed = 3;
  s.bpm = 125;
  s.patterns.resize(1);
  s.patterns[0].rows = static_cast<std::uint16_t>(rows);
  s.instruments.push_back(single(square(64)));
  return s;
}

tracker::XmCell& cell(tracker::XmSong& s, unsigned pattern, unsigned row, unsigned channel) {
  tracker::XmPattern& p = s.patterns.at(pattern);
  if (p.cells.empty()) p.cells.resize(static_cast<std::size_t>(p.rows) * s.channels);
  return p.cells.at(static_cast<std::size_t>(row) * s.channels + channel);
}

tracker::ImportResult import(const tracker::XmSong& s, const tracker::ImportOptions& options,
                             const std::vector<tracker::Cue>& cues) {
  return tracker::import_xm(tracker::write_xm(s), options, cues);
}

std::vector<std::uint8_t> imported(const tracker::XmSong& s, const tracker::ImportOptions& options,
                                   const std::vector<tracker::Cue>& cues) {
  const tracker::ImportResult r = import(s, options, cues);
  EXPECT_TRUE(r.ok()) << r.error << (r.losses.empty() ? "" : "; " + r.losses.front());
  return r.mxm;
}

std::vector<Tick> play(const std::vector<std::uint8_t>& mxm, unsigned ticks) {
  std::vector<Tick> out;
  vrede::PlayerRun run;
  run.max_ticks = ticks;
  const std::string error = vrede::run_player(mxm, run, [&](platform::Counts) {
    const auto& ps = player::player_state;
    Tick t;
    t.order = ps.order;
    t.row = ps.row;
    t.tick = ps.tick;
    t.speed = ps.speed;
    t.sync = ps.sync_value;
    for (unsigned c = 0; c < 32; ++c) {
      const auto& ch = ps.channels[c];
      t.ch[c] = {ch.tick_pitch, ch.tick_volume, ch.tick_panning, ch.key_on, ch.start_offset != player::kNoStart};
    }
    out.push_back(t);
    return true;
  });
  EXPECT_EQ(error, "");
  return out;
}

}  // namespace xm_test
