// The voice output stage: channel c plays on GF1 voice c. Once per tick it
// stops the voices of struck notes and ramps them down, waits for every ramp
// to end, then loads addresses, starts voices and writes pan, frequency and
// volume.
#include "gus/voice_output.h"

#include "gus/gus_access.h"
#include "platform/cpu.h"
#include "platform/gf1_registers.h"
#include "player/player_state.h"

namespace gus {

namespace {

using player::player_state;

using namespace platform::gf1;

constexpr std::uint8_t kRead = kReadOffset;
constexpr std::uint8_t kStopped = VoiceControl::stopped;  // the same bit in the ramp control register
static_assert(RampControl::stopped == kStopped);
constexpr std::uint8_t kStopBits = VoiceControl::stopped | VoiceControl::stop;
constexpr std::uint8_t kDecreasing = VoiceControl::decreasing;  // the same bit in the ramp control register
static_assert(RampControl::decreasing == kDecreasing);

constexpr std::uint16_t kSmallestRamp = 0x1000;  // smaller changes are written at once
constexpr std::uint16_t kRampLowest = 0x1000;
constexpr std::uint16_t kRampHighest = 0xFC00;

}  // namespace

void voice_ramp_to(std::uint16_t target) {
  std::uint16_t cur = gus_read16(kRead | kCurrentVolume);
  std::uint16_t low = cur;
  std::uint16_t high = target;
  std::uint8_t direction = 0x00;
  if (cur > target) {
    low = target;
    high = cur;
    direction = kDecreasing;
  }
  std::uint16_t d = static_cast<std::uint16_t>(high - low);
  if (d == 0) return;
  if (d < kSmallestRamp) {
    gus_write16(kCurrentVolume, target);
    return;
  }
  if (low < kRampLowest) low = kRampLowest;
  if (high > kRampHighest) high = kRampHighest;
  gus_write8(kRampStart, static_cast<std::uint8_t>(low >> 8));
  gus_write8(kRampEnd, static_cast<std::uint8_t>(high >> 8));
  gus_write8_twice(kRampControl, direction);
}

void voice_ramp_down() {
  gus_write8(kRampStart, 0x04);
  gus_write8(kRampEnd, 0xFC);
  gus_write8_twice(kRampControl, kDecreasing);
}

void voice_output() {
  if (player_state.gus_port == 0) return;
  std::uint32_t channels = player_state.header.channel_count;

  // Stop pass: the old notes of struck channels stop where they are and fade.
  for (std::uint32_t c = 0; c < channels; ++c) {
    player::ChannelState& ch = player_state.channels[c];
    if (ch.has_sample == 0 || ch.stop_request == 0) continue;
    gus_select_voice(static_cast<std::uint8_t>(c));
    gus_write8_twice(kVoiceControl, static_cast<std::uint8_t>(ch.voice_mode | kStopBits));
    voice_ramp_down();
    ch.stop_request = 0;
  }

  // Wait pass: every ramp of the channels in use has ended.
  for (std::uint32_t c = 0; c < channels; ++c) {
    gus_select_voice(static_cast<std::uint8_t>(c));
    while (!(gus_read8(kRead | kRampControl) & kStopped)) platform::cpu_spin_wait();
  }

  // Program pass.
  for (std::uint32_t c = 0; c < channels; ++c) {
    player::ChannelState& ch = player_state.channels[c];
    gus_select_voice(static_cast<std::uint8_t>(c));
    if (ch.has_sample == 0) {
      voice_ramp_down();
    } else {
      if (ch.new_sample != 0) {
        gus_write_address(kStartHigh, ch.loop_start);
        gus_write_address(kEndHigh, ch.sample_end);
      }
      if (ch.start_offset != player::kNoStart) {
        std::uint32_t p = ch.sample_start + ch.start_offset;
        if (p >= ch.sample_end) p = ch.sample_end - 1;
        gus_write_address(kPositionHigh, p);
        // Starts the voice, keeping the direction it has now.
        gus_write8(kVoiceControl, static_cast<std::uint8_t>((gus_read8(kRead | kVoiceControl) & kDecreasing) | ch.voice_mode));
      }
      if (gus_read8(kRead | kVoiceControl) & kStopped) {
        // The voice has played to its end.
        voice_ramp_down();
      } else {
        gus_write8(kPanPosition, ch.gus_pan);
        gus_write16(kFrequencyControl, ch.gus_frequency);
        voice_ramp_to(ch.gus_volume);
      }
    }
    ch.new_sample = 0;
    ch.start_offset = player::kNoStart;
  }
}

}  // namespace gus
