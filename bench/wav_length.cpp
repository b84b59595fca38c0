/*
 * Works out how long a WAV file plays by walking its RIFF chunks and dividing the data chunk's
 * stated size by the byte rate of 16-bit stereo. The sample rate comes from the fmt chunk, which
 * must precede the data; otherwise the result is 0.
 */
#include "wav_length.h"

#include <algorithm>
#include <cstdint>
#include <fstream>

namespace bench {

namespace {
std::uint32_t u32(const unsigned char* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
}  // namespace

double wav_seconds(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  char riff[12];
  if (!in.read(riff, 12) || !std::equal(riff, riff + 4, "RIFF")) return 0;
  std::uint32_t rate = 0;
  while (true) {
    unsigned char head[8];
    if (!in.read(reinterpret_cast<char*>(head), 8)) return 0;
    const std::uint32_t size = u32(head + 4);
    if (std::equal(head, head + 4, "fmt ") && size >= 16) {
      unsigned char fmt[16];
      if (!in.read(reinterpret_cast<char*>(fmt), 16)) return 0;
      rate = u32(fmt + 4);
      // Skips what is left of a longer fmt chunk, and the pad byte after an odd size.
      in.seekg(size - 16 + (size & 1), std::ios::cur);
    } else if (std::equal(head, head + 4, "data")) {
      // Four bytes a frame: 176400 bytes at 44100 Hz are 1 second.
      return rate ? static_cast<double>(size) / 4 / rate : 0;
    } else {
      in.seekg(size + (size & 1), std::ios::cur);
    }
  }
}

}  // namespace bench
