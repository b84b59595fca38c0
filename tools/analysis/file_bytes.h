#pragma once
// A whole file read into memory, for the tools that take a module or a song.
#include <cstdint>
#include <string>
#include <vector>

namespace tools {

// The most a file read whole may hold: far more than any module or tracker
// song, so that a device or a pipe named as one (/dev/zero) is refused
// instead of read until memory runs out.
constexpr std::uint64_t kLongestFileRead = std::uint64_t{256} << 20;

// Reads a whole file of at most `most` bytes; false with a message naming
// the file (one that cannot be read, a larger file, or a stream that goes on
// past `most`).
bool read_file(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error,
               std::uint64_t most = kLongestFileRead);

}  // namespace tools
