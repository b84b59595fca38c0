#include "tests/tracker/xmp_peer.h"

#include <xmp.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace xmp_peer {

Song play(const std::vector<std::uint8_t>& xm, unsigned frames, bool first_play) {
  Song song;
  xmp_context ctx = xmp_create_context();
  if (xmp_load_module_from_memory(ctx, xm.data(), static_cast<long>(xm.size())) != 0) {
    song.error = "libxmp does not load the file";
    xmp_free_context(ctx);
    return song;
  }
  xmp_module_info info;
  xmp_get_module_info(ctx, &info);
  const xmp_module& mod = *info.mod;
  song.channels = std::min(mod.chn, 32);
  song.restart = mod.rst;
  song.orders.assign(mod.xxo, mod.xxo + mod.len);
  song.seconds = info.seq_data[0].duration / 1000.0;
  xmp_start_player(ctx, 44100, 0);
  double start_ms = 0;
  std::array<int, 32> last_sample{};
  std::array<unsigned, 32> last_position{};
  for (unsigned f = 0; f < frames; ++f) {
    if (first_play && start_ms >= song.seconds * 1000) break;
    if (xmp_play_frame(ctx) != 0) break;
    xmp_frame_info fi;
    xmp_get_frame_info(ctx, &fi);
    Frame out{.order = fi.pos, .row = fi.row, .frame = fi.frame, .speed = fi.speed, .start_ms = start_ms};
    start_ms += fi.frame_time / 1000.0;
    for (int c = 0; c < song.channels; ++c) {
      const xmp_channel_info& ci = fi.channel_info[c];
      out.volume[c] = ci.volume;
      out.panning[c] = ci.pan;
      // libxmp's periods are Amiga periods (times 4096) in both frequency
      // modes; C-4 is 428.
      out.semitones[c] = ci.period ? 12 * std::log2(428.0 * 4096 / ci.period) : std::numeric_limits<double>::quiet_NaN();
      // A channel that has played no sample yet is silent in both.
      out.ended[c] = ci.sample >= mod.smp || ci.period == 0;
      if (ci.sample < mod.smp) {
        // libxmp gives the position at the frame's start and keeps the
        // last one given once the sample has ended: a position that no
        // longer moves while the note has a pitch is a sample played out.
        const xmp_sample& s = mod.xxs[ci.sample];
        const bool stopped = f > 0 && ci.period && ci.sample == last_sample[c] && ci.position == last_position[c];
        out.ended[c] = out.ended[c] || (!(s.flg & XMP_SAMPLE_LOOP) && (static_cast<int>(ci.position) >= s.len || stopped));
      }
      last_sample[c] = ci.sample;
      last_position[c] = ci.position;
    }
    song.frames.push_back(out);
  }
  xmp_end_player(ctx);
  xmp_release_module(ctx);
  xmp_free_context(ctx);
  return song;
}

}  // namespace xmp_peer
