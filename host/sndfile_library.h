#pragma once
// libsndfile, loaded when a FLAC file is first written instead of at
// start-up: a run that writes WAV (which the writer does itself) or no sound
// file at all neither loads it nor the codec libraries that it brings with it.
#include <sndfile.h>

#include <string>

namespace host {

// Each libsndfile function that the sound file writer calls.
#define VREDE_SNDFILE_FUNCTIONS(X) \
  X(sf_close)                      \
  X(sf_error_number)               \
  X(sf_open)                       \
  X(sf_strerror)                   \
  X(sf_writef_short)

// Each of them by its own name inside `host`, so that the calls read as
// libsndfile's; null until load_sndfile has succeeded.
#define VREDE_SNDFILE_POINTER(name) inline decltype(&::name) name = nullptr;
VREDE_SNDFILE_FUNCTIONS(VREDE_SNDFILE_POINTER)
#undef VREDE_SNDFILE_POINTER

// Loads libsndfile the first time (later calls give the first one's answer);
// false, with a message, when it cannot.
bool load_sndfile(std::string& error);

}  // namespace host
