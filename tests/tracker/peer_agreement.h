#pragma once
// How the player's ticks of an imported song agree with libxmp's frames of
// the original file: the position of every tick, and every channel's volume
// (within one of libxmp's 64 steps), panning (within a step) and pitch
// (within 1/16 semitone, where both sound).
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/tracker/xm_fixture.h"
#include "tests/tracker/xmp_peer.h"

namespace peer_agreement {

struct Kind {
  unsigned compared = 0, agree = 0;
  std::string first;  // the first difference: the tick, where, ours and libxmp's
  double percent() const { return compared ? 100.0 * agree / compared : 100.0; }
};

struct Agreement {
  unsigned ticks = 0;  // ticks compared
  Kind position, volume, panning, pitch;
  std::string first_difference;  // the first of any kind
};

// The octaves by which `--fit` lowered samples' rates, by instrument number
// and the transpose the sample has after fitting: a fitted sample sounds
// at its pitch value raised by as many octaves.
using FitOctaves = std::map<std::pair<std::uint8_t, std::int16_t>, int>;

// The first `ours.size()` ticks (at most as many as libxmp played) of the
// song's first play, channels 0 to `channels` - 1. `linear`: the module's
// pitch mode. The orders are counted as the module's list has them, without
// the marks of an S3M's or IT's list.
Agreement compare(const std::vector<xm_test::Tick>& ours, bool linear, const xmp_peer::Song& peer, unsigned channels,
                  const FitOctaves& fit = {});

// The module's pitch mode.
bool linear_pitch(const std::vector<std::uint8_t>& mxm);

}  // namespace peer_agreement
