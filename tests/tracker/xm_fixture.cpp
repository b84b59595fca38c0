/*
 * Builds XM songs in memory, turns them into file bytes, imports those and runs the resulting
 * module through the player. A test usually starts from song(), edits it through cell(), and hands
 * it to import() or imported(); play() and song_seconds() then take the module bytes. Both observe
 * the player through a callback that reads the global player::player_state on each tick, so what
 * they need must be copied out before the next one. busy_module() skips the XM side and describes
 * an MXM module directly.
 */
#include "tests/tracker/xm_fixture.h"

#include <optional>

#include "libvrede/player_run.h"
#include "libvrede/song_loop.h"
#include "player/player.h"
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
  // At BPM 125 a tick lasts 20 ms, so speed 3 makes a row 60 ms and the default 8 rows 0.48 s.
  // Tests count on this: row r starts on tick 3 x r.
  s.speed = 3;
  s.bpm = 125;
  s.patterns.resize(1);
  s.patterns[0].rows = static_cast<std::uint16_t>(rows);
  s.instruments.push_back(single(square(64)));
  return s;
}

tracker::XmCell& cell(tracker::XmSong& s, unsigned pattern, unsigned row, unsigned channel) {
  tracker::XmPattern& p = s.patterns.at(pattern);
  // The grid is sized from the rows and channels of this moment, so set both before the first call
  // for a pattern. Changing the channel count later would shift the cells, as the index is row x
  // channels + channel.
  if (p.cells.empty()) p.cells.resize(static_cast<std::size_t>(p.rows) * s.channels);
  // The channel must be below s.channels: with 2 channels, row 0 channel 2 would be index 2, which
  // is row 1 channel 0. The reference holds only until the cells or the pattern list are
  // reallocated.
  return p.cells.at(static_cast<std::size_t>(row) * s.channels + channel);
}

tracker::ImportResult import(const tracker::XmSong& s, const tracker::ImportOptions& options,
                             const std::vector<tracker::Cue>& cues) {
  // Going through write_xm makes each test exercise the XM reader as well. The result is returned
  // unchecked, so tests of refused songs use this rather than imported().
  return tracker::import_xm(tracker::write_xm(s), options, cues);
}

std::vector<std::uint8_t> imported(const tracker::XmSong& s, const tracker::ImportOptions& options,
                                   const std::vector<tracker::Cue>& cues) {
  const tracker::ImportResult r = import(s, options, cues);
  // EXPECT does not stop the test, so a refused song still returns r.mxm to the caller. The
  // message takes the first loss only when there is one.
  EXPECT_TRUE(r.ok()) << r.error << (r.losses.empty() ? "" : "; " + r.losses.front());
  return r.mxm;
}

std::vector<Tick> play(const std::vector<std::uint8_t>& mxm, unsigned ticks) {
  std::vector<Tick> out;
  vrede::PlayerRun run;
  run.max_ticks = ticks;
  const std::string error = vrede::run_player(mxm, run, [&](platform::Counts time) {
    const auto& ps = player::player_state;
    Tick t;
    t.time = time;
    t.order = ps.order;
    t.row = ps.row;
    t.tick = ps.tick;
    t.speed = ps.speed;
    t.sync = ps.sync_value;
    // All 32 channels are copied, however many the module uses.
    for (unsigned c = 0; c < 32; ++c) {
      const auto& ch = ps.channels[c];
      // The values are in the order of Channel's fields, so a field added or moved there must be
      // matched here.
      t.ch[c] = {ch.tick_pitch, ch.tick_volume, ch.tick_panning, ch.key_on, ch.start_offset != player::kNoStart,
                 ch.instrument, ch.sample_transpose};
    }
    out.push_back(t);
    return true;
  });
  EXPECT_EQ(error, "");
  return out;
}

double song_seconds(const std::vector<std::uint8_t>& mxm) {
  vrede::PlayerRun run;
  run.length = 20 * 60 * platform::kPitHz;
  vrede::SongLoopWatch watch;
  std::optional<platform::Counts> start;
  platform::Counts end = 0;
  const std::string error = vrede::run_player(mxm, run, [&](platform::Counts time) {
    if (!start) start = time;
    // The watch keeps state between calls and must see each tick. Returning true goes on; false
    // ends the run at the tick where the song comes round, so an 8-row song at speed 3 ends at
    // tick 24, after 0.48 s.
    if (!vrede::watch_song_loop(watch, player::player_state)) return true;
    end = time;
    return false;
  });
  EXPECT_EQ(error, "");
  // Measured from the first tick's time, which need not be 0. When no tick was played both terms
  // are 0, and so is the length.
  return static_cast<double>(end - start.value_or(end)) / platform::kPitHz;
}

tools::Module busy_module(bool linear) {
  using namespace tools;
  namespace fx = tools::effect;
  Module m;
  m.channels = 5;
  m.speed = 4;
  m.tempo = 133;
  m.linear = linear;
  // Set only in the Amiga variant, so the two variants between them cover the flag on and off.
  m.keep_panning = !linear;
  m.pitch_min = linear ? -9000 : 300;
  m.pitch_max = linear ? 9000 : 60000;
  for (unsigned c = 0; c < 32; ++c) m.panning[c] = static_cast<std::uint8_t>(c * 7);
  for (std::uint8_t w = 0; w < 4; ++w) {
    Sample s = w % 2 ? Sample::square16(200, 20) : Sample::square8(300, 30);
    s.loop = w == 2 ? Loop::bidirectional : w == 3 ? Loop::none : Loop::forward;
    s.loop_start = 40;
    // Has to lie within the shorter sample, the 16-bit one of 200 points.
    s.loop_end = 180;
    // Gives -500, -199, 102 and 403. An XM finetune step is 2 of these units, so the odd ones fall
    // between two steps.
    s.transpose = static_cast<std::int16_t>(w * 301 - 500);  // odd ones too
    s.default_volume = static_cast<std::uint8_t>(40 + w * 5);
    s.default_panning = static_cast<std::uint8_t>(30 + w * 50);
    Instrument ins = Instrument::single(s);
    ins.fadeout = static_cast<std::uint16_t>(800 * w);
    ins.autovib = {w, static_cast<std::uint8_t>(w * 3), static_cast<std::uint8_t>(2 + w), static_cast<std::uint8_t>(5 + w)};
    ins.volume_envelope = Envelope::at_ticks({{0, 0}, {3, 64}, {9, 40}, {15, 20}, {21, 50}});
    // Only the first instrument gets a sustain on one of the five points, index 2 at tick 9. The
    // second alone loops its volume envelope, from point 1 to 3 (ticks 3 to 15), and the third its
    // panning envelope.
    ins.volume_envelope.sustain = w == 0 ? 2 : 0xFF;
    ins.volume_envelope.loop_start = 1;
    ins.volume_envelope.loop_end = w == 1 ? 3 : 0xFF;
    ins.panning_envelope = w == 3 ? Envelope::constant(32) : Envelope::at_ticks({{0, 32}, {5, 0}, {10, 64}});
    ins.panning_envelope.loop_start = 0;
    ins.panning_envelope.loop_end = w == 2 ? 1 : 0xFF;
    m.instruments.push_back(ins);
  }
  Pattern a{32}, b{16};
  const char* notes[] = {"C-4", "E-4", "G-3", "A#5", "D-2"};
  for (std::uint32_t r = 0; r < 32; r += 2)
    for (std::uint8_t c = 0; c < 5; ++c)
      if ((r / 2 + c) % 3 == 0)
        a.put(r, {.channel = c, .note = note(notes[(r + c) % 5]), .instrument = static_cast<std::uint8_t>(1 + (r / 2 + c) % 4)});
  // One entry for each of b's 16 rows; the loop below indexes it by row, so the two must keep the
  // same length.
  const std::pair<std::uint8_t, std::uint8_t> effects[] = {
      {fx::arpeggio, 0x37}, {fx::porta_up, 4},        {fx::porta_down, 3},  {fx::vibrato, 0x46},
      {fx::tremolo, 0x34},  {fx::set_panning, 0x90},  {fx::volume_slide, 0x02}, {fx::panning_slide, 0x30},
      {fx::panning_slide, 0x03}, {fx::multi_retrigger, 0x42}, {fx::extra_fine_porta, 0x13},
      {fx::fine_porta_down, 2}, {fx::retrigger, 2}, {fx::note_cut, 3}, {fx::fine_volume_up, 4}, {fx::global_volume_slide, 0x10},
  };
  for (std::uint32_t r = 0; r < 16; ++r) {
    // Channels 0 to 3 take turns, leaving channel 4 free for the cells put by hand below. Odd rows
    // set a volume (0x31 to 0x3F), even rows slide it down (0x60 to 0x6E).
    b.put(r, {.channel = static_cast<std::uint8_t>(r % 4), .note = note("C-4"), .instrument = static_cast<std::uint8_t>(1 + r % 4),
              .volume = static_cast<std::uint8_t>(r % 2 ? 0x30 + r : 0x60 + r % 16), .effect = effects[r].first,
              .param = effects[r].second});
  }
  b.put(3, {.channel = 4, .note = kKeyOff});
  b.put(5, {.channel = 4, .effect = fx::S, .param = 12});
  b.put(9, {.channel = 4, .effect = fx::sync_nibble, .param = 7});
  b.put(12, {.channel = 4, .effect = fx::key_off, .param = 1});
  // On b's last row, so the break changes only where the next order starts: row 4 instead of row
  // 0.
  b.put(15, {.channel = 4, .effect = fx::pattern_break, .param = 0x04});
  m.patterns = {a, b};
  m.orders = {0, 1, 1, 0};
  // The song returns to order 1, not 0. One pass is 32 + 16 + 12 + 28 = 88 rows, about 6.6 s at
  // speed 4 and tempo 133, so a 20-second trace also covers the restart.
  m.restart = 1;
  return m;
}

}  // namespace xm_test
