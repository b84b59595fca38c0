#include "tests/tracker/peer_agreement.h"

#include <algorithm>
#include <cmath>

#include "player/mxm_format.h"

namespace peer_agreement {
namespace {

std::string where(std::size_t k, const xm_test::Tick& t) {
  return "tick " + std::to_string(k) + " (" + std::to_string(t.order) + ":" + std::to_string(t.row) + "." +
         std::to_string(t.tick) + ")";
}

// The player's pitch in semitones above note 49 (a period of 428 in
// ProTracker's units, of which an Amiga-mode pitch has 16; a linear pitch of
// 0), as libxmp's are given.
double semitones_of(std::int32_t pitch, bool linear) { return linear ? -pitch / 256.0 : 12 * std::log2(428 * 16.0 / pitch); }

void count(Agreement& a, Kind& kind, bool agree, std::size_t k, const xm_test::Tick& t, const std::string& what) {
  ++kind.compared;
  if (agree) {
    ++kind.agree;
    return;
  }
  if (kind.first.empty()) kind.first = where(k, t) + ": " + what;
  if (a.first_difference.empty()) a.first_difference = kind.first;
}

void compare_channel(Agreement& a, std::size_t k, const xm_test::Tick& t, const xmp_peer::Frame& f, unsigned c,
                     bool linear, const FitOctaves& fit) {
  if (f.ended[c]) return;  // no sample yet, or one played to its end: silent in both
  const std::string channel = "channel " + std::to_string(c);
  // The player's final volume has 128 steps, libxmp's 64.
  const int ours = t.ch[c].volume, theirs = f.volume[c];
  count(a, a.volume, std::abs(ours - 2 * theirs) <= 2, k, t,
        channel + " volume " + std::to_string(ours) + "/128, libxmp " + std::to_string(theirs) + "/64");
  if (ours == 0 || theirs == 0 || std::isnan(f.semitones[c])) return;
  count(a, a.panning, std::abs(t.ch[c].panning - f.panning[c]) <= 1, k, t,
        channel + " panning " + std::to_string(t.ch[c].panning) + ", libxmp " + std::to_string(f.panning[c]));
  if (!linear && t.ch[c].pitch <= 0) return;
  const auto fitted = fit.find({t.ch[c].instrument, t.ch[c].transpose});
  const double semitones = semitones_of(t.ch[c].pitch, linear) + (fitted == fit.end() ? 0 : 12 * fitted->second);
  count(a, a.pitch, std::abs(semitones - f.semitones[c]) <= 1.0 / 16, k, t,
        channel + " pitch " + std::to_string(semitones) + " semitones, libxmp " + std::to_string(f.semitones[c]));
}

}  // namespace

bool linear_pitch(const std::vector<std::uint8_t>& mxm) {
  return mxm.size() > player::header_offset::flags && (mxm[player::header_offset::flags] & player::kFlagLinear);
}

Agreement compare(const std::vector<xm_test::Tick>& ours, bool linear, const xmp_peer::Song& peer, unsigned channels,
                  const FitOctaves& fit) {
  // libxmp numbers the orders as the file's list does, with its skip (254)
  // and end (255) marks, which the module's list leaves out.
  std::vector<int> order_of(peer.orders.size() + 1);
  for (std::size_t o = 0, kept = 0; o <= peer.orders.size(); ++o) {
    order_of[o] = static_cast<int>(kept);
    if (o < peer.orders.size() && peer.orders[o] < 254) ++kept;
  }
  Agreement a;
  const std::size_t n = std::min(ours.size(), peer.frames.size());
  for (std::size_t k = 0; k < n; ++k) {
    const xm_test::Tick& t = ours[k];
    const xmp_peer::Frame& f = peer.frames[k];
    if (f.start_ms >= peer.seconds * 1000) break;  // the song's first play only: libxmp starts it over anew
    ++a.ticks;
    // libxmp counts the frames of a pattern delay's repeats on from the
    // row's first pass; the player starts each repeat at tick 0.
    const int frame = f.speed ? f.frame % f.speed : f.frame;
    const int order = f.order >= 0 && static_cast<std::size_t>(f.order) < order_of.size() ? order_of[f.order] : f.order;
    const bool same = t.order == static_cast<unsigned>(order) && t.row == static_cast<unsigned>(f.row) &&
                      t.tick == static_cast<unsigned>(frame);
    count(a, a.position, same, k, t,
          "libxmp at " + std::to_string(order) + ":" + std::to_string(f.row) + "." + std::to_string(frame));
    if (!same) continue;
    for (unsigned c = 0; c < channels; ++c) compare_channel(a, k, t, f, c, linear, fit);
  }
  return a;
}

}  // namespace peer_agreement
