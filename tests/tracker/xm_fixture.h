#pragma once
// Small XM songs built in code, their import, and the player's view of the
// module tick by tick, for the tracker tests.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "platform/clock.h"
#include "tools/tracker/song_import.h"
#include "tools/tracker/xm_song.h"
#include "tools/writers/mxm_builder.h"

namespace xm_test {

// A looping 8-bit (or 16-bit) square wave of `length` points.
tracker::XmSample square(std::uint32_t length, bool sixteen_bit = false);

// An instrument of one sample on every note; envelopes off.
tracker::XmInstrument single(tracker::XmSample sample);

// A song of `channels` channels, one pattern of `rows` rows playing once,
// speed 3, BPM 125, linear frequencies, one instrument (a square wave).
tracker::XmSong song(unsigned channels = 2, unsigned rows = 8);

// The cell of a pattern, with the cells allocated when the pattern had none.
tracker::XmCell& cell(tracker::XmSong& s, unsigned pattern, unsigned row, unsigned channel);

// The import of a song written as a file; a test failure when it does not
// succeed.
std::vector<std::uint8_t> imported(const tracker::XmSong& s, const tracker::ImportOptions& options = {},
                                   const std::vector<tracker::Cue>& cues = {});
tracker::ImportResult import(const tracker::XmSong& s, const tracker::ImportOptions& options = {},
                             const std::vector<tracker::Cue>& cues = {});

// What the player computed on one tick.
struct Channel {
  std::int32_t pitch = 0;
  std::uint8_t volume = 0, panning = 0;
  std::uint8_t key_on = 0;
  bool started = false;  // a voice start was asked for on this tick
  std::uint8_t instrument = 0;  // 1.., 0 = none yet
  std::int16_t transpose = 0;   // of the sample the channel plays
};
struct Tick {
  std::uint32_t order = 0, row = 0;
  std::uint8_t tick = 0, speed = 0, sync = 0;
  platform::Counts time = 0;  // the tick's start
  std::array<Channel, 32> ch{};
};
// The first `ticks` ticks of the module as the player plays them.
std::vector<Tick> play(const std::vector<std::uint8_t>& mxm, unsigned ticks);

// The song's length: the time from its first tick to the row at which it
// comes round again (at most 20 minutes).
double song_seconds(const std::vector<std::uint8_t>& mxm);

// A module using what the format has: both pitch modes, loops of both
// kinds, 16-bit data, an odd transpose, envelopes with sustain and loops,
// every auto-vibrato waveform, the initial panning, pitch limits, the flag
// that keeps the panning, volume-column commands and the effects.
tools::Module busy_module(bool linear);

}  // namespace xm_test
