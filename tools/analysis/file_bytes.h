#pragma once
// A whole file read into memory, for the tools that take a module.
#include <cstdint>
#include <string>
#include <vector>

namespace tools {

// Reads a whole file; false with a message naming the file.
bool read_file(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error);

}  // namespace tools
