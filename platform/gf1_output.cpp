// The GF1's output stage: the sample clock, and the rendering of every
// active voice into blocks of output samples up to the present moment.
#include "platform/gf1.h"

#include <algorithm>

#include "platform/gf1_mixer.h"
#include "platform/machine.h"

namespace platform {

using gf1::kClockHz;
using gf1::RampControl;
using gf1::VoiceControl;

// --- Sample clock ------------------------------------------------------------

// Both in 64 bits where the products fit, which is every run shorter than
// months of emulated time; else in 128. The quotients are the same.
Counts Gf1::sample_time(std::uint64_t k) const {
  std::uint64_t scaled;
  if (!__builtin_mul_overflow(k, static_cast<std::uint64_t>(active_voices_) * kPitHz, &scaled))
    return epoch_ + static_cast<Counts>(scaled / kClockHz);
  unsigned __int128 t = static_cast<unsigned __int128>(k) * active_voices_ * kPitHz / kClockHz;
  return epoch_ + static_cast<Counts>(t);
}

std::uint64_t Gf1::samples_before(Counts now) const {
  if (now <= epoch_) return 0;
  const std::uint64_t divisor = static_cast<std::uint64_t>(active_voices_) * kPitHz;
  std::uint64_t scaled, rounded;
  if (!__builtin_mul_overflow(static_cast<std::uint64_t>(now - epoch_), std::uint64_t{kClockHz}, &scaled) &&
      !__builtin_add_overflow(scaled, divisor - 1, &rounded))
    return rounded / divisor;
  unsigned __int128 wide = static_cast<unsigned __int128>(now - epoch_) * kClockHz;
  return static_cast<std::uint64_t>((wide + divisor - 1) / divisor);
}

void Gf1::restart_sample_clock() {
  epoch_ = machine_.now();
  epoch_samples_ = 0;
  next_sample_time_ = epoch_;
}

// --- Rendering ---------------------------------------------------------------

void Gf1::render_voice(Voice& v, std::uint32_t frames, bool audible) {
  std::uint32_t done = 0;
  while (done < frames) {
    bool addressing = !(v.control & (VoiceControl::stopped | VoiceControl::stop));
    bool ramping = !(v.ramp_control & (RampControl::stopped | RampControl::stop));
    if (!addressing && !ramping) return;  // both generators stopped: silent

    std::uint32_t run = frames - done;
    std::uint32_t period = 0;
    if (ramping) {
      period = Voice::kRampPeriods[v.ramp_rate >> 6];
      run = std::min(run, v.ramp_counter >= period ? 1u : period - v.ramp_counter);
    }
    std::uint32_t inc = addressing ? (v.frequency >> 1) : 0;
    bool decreasing = v.control & VoiceControl::decreasing;
    if (period == 1) {
      done += render_fast_ramp(v, frames - done, addressing ? v.steps_to_boundary() : Voice::kForever, audible,
                               done);
      continue;
    }
    const std::uint64_t steps = addressing ? v.steps_to_boundary_within(run) : Voice::kForever;
    // A short loop passes its ends many times in a run: one run through
    // them where its points lay out straight, else a run to the bound.
    const bool through = steps < run && use_loop_layouts_ && v.in_straight_loop() && mix_through_loop(v, run, audible, done);
    if (!through) {
      if (steps < run) run = static_cast<std::uint32_t>(steps);
      if (audible && (v.gain_left | v.gain_right)) {
        std::int32_t step = static_cast<std::int32_t>(inc);
        gf1_mixer::mix_run(memory_.data(), v.control & VoiceControl::data16, v.position, decreasing ? -step : step,
                           run, {v.gain_left, v.shift_left}, {v.gain_right, v.shift_right}, mix_left_.data() + done,
                           mix_right_.data() + done, points_.data());
      }
      if (addressing) v.move_on(run, inc, decreasing, steps);
    }
    if (ramping) {
      v.ramp_counter = static_cast<std::uint16_t>(v.ramp_counter + run);
      if (v.ramp_counter >= period) {
        v.ramp_counter = 0;
        v.ramp_update();
      }
    }
    done += run;
  }
}

bool Gf1::mix_through_loop(Voice& v, std::uint32_t run, bool audible, std::uint32_t offset) {
  if (audible && (v.gain_left | v.gain_right)) {
    const std::uint32_t inc = v.frequency >> 1;
    const std::uint32_t at = v.layout_position();
    // Up to the point after the run's last.
    const std::uint64_t points = ((at + static_cast<std::uint64_t>(run - 1) * inc) >> 9) + 2;
    if (points > gf1_loop_layout::Layouts::kMostPoints || !gf1_loop_layout::lays_out(v, memory_.data())) return false;
    const std::uint8_t* layout =
        loop_layouts_.points_of(v, memory_.data(), static_cast<std::uint32_t>(points), memory_writes_);
    gf1_mixer::mix_run(layout, v.control & VoiceControl::data16, at, static_cast<std::int32_t>(inc), run,
                       {v.gain_left, v.shift_left}, {v.gain_right, v.shift_right}, mix_left_.data() + offset,
                       mix_right_.data() + offset, points_.data());
  }
  v.play_through(run);
  return true;
}

// The ramp's updates from its present volume that move the volume by its
// step without reaching its bound (kForever: every one).
static std::uint64_t straight_ramp_updates(const Gf1Voice& v) {
  const std::int32_t step = v.ramp_rate & 0x3F;
  const std::int32_t room = (v.ramp_control & RampControl::decreasing) ? v.volume - (v.ramp_start << 4) - 1
                                                                       : (v.ramp_end << 4) - v.volume - 1;
  if (room < 0) return 0;
  return step == 0 ? Gf1Voice::kForever : static_cast<std::uint64_t>(room / step);
}

// A ramp at rate period 1 moves the volume after every sample: the samples
// are mixed one by one, each at the gains the ramp has reached, until the
// ramp stops, the position reaches its bound or `frames` are done. The same
// as runs of one sample each, without the cost of setting up every run.
// Returns the samples done.
std::uint32_t Gf1::render_fast_ramp(Voice& v, std::uint32_t frames, std::uint64_t steps, bool audible,
                                    std::uint32_t offset) {
  const bool addressing = v.addressing();
  const std::uint32_t inc = addressing ? (v.frequency >> 1) : 0;
  const bool decreasing = v.control & VoiceControl::decreasing;
  std::uint32_t limit = static_cast<std::uint32_t>(std::min<std::uint64_t>({frames, steps, v.samples_to_event()}));
  if (limit == 0) limit = 1;
  if (audible) {
    const std::int32_t step = static_cast<std::int32_t>(inc);
    gf1_mixer::interpolate_run(memory_.data(), v.control & VoiceControl::data16, v.position,
                               decreasing ? -step : step, limit, points_.data());
  }
  std::int32_t* left = mix_left_.data() + offset;
  std::int32_t* right = mix_right_.data() + offset;
  // The voice's registers in a copy of their own for the loop, so that they
  // stay in host registers instead of being read again after each mix store.
  Voice ramp = v;
  std::uint32_t j = 0;
  while (j < limit) {
    // Where the updates only move the volume by the ramp's step, short of
    // its bound, the mixer works out each sample's gains itself.
    std::uint32_t mixed = 0;
    const std::int32_t volume_step =
        (ramp.ramp_control & RampControl::decreasing) ? -(ramp.ramp_rate & 0x3F) : (ramp.ramp_rate & 0x3F);
    if (audible) {
      const std::uint32_t straight =
          static_cast<std::uint32_t>(std::min<std::uint64_t>(limit - j - 1, straight_ramp_updates(ramp)) + 1);
      mixed = gf1_mixer::mix_ramp(points_.data() + j, straight, ramp.volume, volume_step,
                                  static_cast<std::int32_t>(gf1_pan::kLeft[ramp.pan]),
                                  static_cast<std::int32_t>(gf1_pan::kRight[ramp.pan]), left + j, right + j);
    }
    if (mixed > 0) {
      // The volume of the last sample mixed; the update after it as below.
      ramp.volume = static_cast<std::uint16_t>(ramp.volume + volume_step * static_cast<std::int32_t>(mixed - 1));
      j += mixed;
    } else {
      if (audible) {
        gf1_mixer::mix_point(points_[j], {ramp.gain_left, ramp.shift_left}, left[j]);
        gf1_mixer::mix_point(points_[j], {ramp.gain_right, ramp.shift_right}, right[j]);
      }
      ++j;
    }
    ramp.ramp_update();
    if (!ramp.ramping()) break;
  }
  ramp.ramp_counter = 0;
  v = ramp;
  if (addressing) v.move_on(j, inc, decreasing, steps);
  return j;
}

void Gf1::render_due(Counts now) {
  std::uint64_t due = samples_before(now);
  if (due > epoch_samples_) render(due - epoch_samples_);
}

void Gf1::render(std::uint64_t frames) {
  while (frames > 0) {
    std::uint32_t n = static_cast<std::uint32_t>(std::min<std::uint64_t>(frames, kBlockFrames));
    render_block(n);
    frames -= n;
    epoch_samples_ += n;
    total_samples_ += n;
  }
  next_sample_time_ = sample_time(epoch_samples_);
}

void Gf1::render_block(std::uint32_t frames) {
  bool output = static_cast<bool>(sink_);
  bool audible_now = output && audible();
  // The mix buffers are zero here: mix_to_output leaves them so, and only an
  // audible block mixes into them.
  if (running()) {
    for (unsigned i = 0; i < active_voices_; ++i) render_voice(voices_[i], frames, audible_now);
  }
  if (!output) return;
  if (audible_now) {
    gf1_mixer::mix_to_output(mix_left_.data(), mix_right_.data(), frames, out_buffer_.data());
  } else {
    std::fill_n(out_buffer_.begin(), 2 * frames, static_cast<std::int16_t>(0));
  }
  sink_(out_buffer_.data(), frames, active_voices_);
}

Counts Gf1::next_event(Counts now) {
  render_to(now);
  if (!running()) return kNever;
  std::uint64_t best = Voice::kForever;
  for (unsigned i = 0; i < active_voices_; ++i) best = std::min(best, voices_[i].samples_to_event());
  if (best == Voice::kForever) return kNever;
  // The event happens while sample j is made; it shows once that sample is out.
  return sample_time(epoch_samples_ + best - 1) + 1;
}

void Gf1::advance(Counts now) { render_to(now); }

}  // namespace platform
