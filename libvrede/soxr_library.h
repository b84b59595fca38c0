#pragma once
// libsoxr, opened when the first stream that needs it starts instead of at
// start-up: a render at the card's own rate, or from the card's rates to
// 44.1 or 48 kHz (the polyphase filter's), loads neither it nor the OpenMP
// runtime that it brings with it.
#include <soxr.h>

namespace vrede {

// Each libsoxr function that the resampler calls.
#define VREDE_SOXR_FUNCTIONS(X) \
  X(soxr_create)                \
  X(soxr_delete)                \
  X(soxr_io_spec)               \
  X(soxr_process)               \
  X(soxr_quality_spec)          \
  X(soxr_runtime_spec)

struct SoxrLibrary {
#define VREDE_SOXR_POINTER(name) decltype(&::name) name = nullptr;
  VREDE_SOXR_FUNCTIONS(VREDE_SOXR_POINTER)
#undef VREDE_SOXR_POINTER
};

// The library's functions, opened at the first call (once, whichever thread
// asks). Throws std::runtime_error saying why where it cannot be opened.
const SoxrLibrary& soxr_library();

// A stereo 16-bit resampler of libsoxr's high quality, without dither (its
// dither is random: without it the same input gives the same bits) and on
// one thread. Throws std::runtime_error with libsoxr's reason.
soxr_t create_soxr_resampler(double input_rate, double output_rate);

}  // namespace vrede
