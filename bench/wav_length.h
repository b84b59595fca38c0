#pragma once
// The length of a 16-bit stereo WAV file's sound, read from its header.
#include <filesystem>

namespace bench {

// Seconds of sound in the file's data chunk; 0 when it is no such file.
double wav_seconds(const std::filesystem::path& path);

}  // namespace bench
