/*
 * Renders an XM through libopenmpt tick by tick, noting each tick's position and the sign changes
 * in its output; an exception becomes the result's error text.
 */
#include "tests/tracker/openmpt_peer.h"

#include <libopenmpt/libopenmpt.hpp>
#include <libopenmpt/libopenmpt_ext.hpp>

#include <exception>

namespace openmpt_peer {

Song play(const std::vector<std::uint8_t>& xm, unsigned ticks, int solo) {
  constexpr int kRate = 48000;  // 960 frames a tick at 125 BPM
  Song song;
  try {
    openmpt::module_ext m(xm);
    song.seconds = m.get_duration_seconds();
    auto* interactive = static_cast<openmpt::ext::interactive*>(m.get_interface(openmpt::ext::interactive_id));
    for (int c = 0; c < m.get_num_channels(); ++c) interactive->set_channel_mute_status(c, c != solo);
    // Nearest-point resampling and no volume ramps: each tick's output is
    // the tick's own.
    m.set_render_param(openmpt::module::RENDER_INTERPOLATIONFILTER_LENGTH, 1);
    m.set_render_param(openmpt::module::RENDER_VOLUMERAMPING_STRENGTH, 0);
    std::vector<float> out;
    for (unsigned t = 0; t < ticks; ++t) {
      // The tempo is asked anew for each tick, as the song may change it; the division drops the
      // fraction, so 130 BPM gives 923 frames, not 923.08.
      const int frames = kRate * 5 / (2 * m.get_current_tempo());
      out.assign(static_cast<std::size_t>(frames), 0.0f);
      if (m.read(kRate, out.size(), out.data()) == 0) break;
      Tick tick{.order = m.get_current_order(), .row = m.get_current_row()};
      // Zero counts as positive, and a change of sign between two ticks is counted in neither.
      for (std::size_t k = 1; k < out.size(); ++k) tick.crossings += (out[k - 1] < 0) != (out[k] < 0);
      song.ticks.push_back(tick);
    }
  } catch (const std::exception& e) {
    song.error = std::string("libopenmpt does not load the file: ") + e.what();
  }
  return song;
}

}  // namespace openmpt_peer
