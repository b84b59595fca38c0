#pragma once
// Writes 256-colour PCX pictures: the form the show's reader takes, for the
// tools, the data generator and the tests' fixtures.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tools {

// Encodes a 256-colour PCX (version 5, RLE, one plane, 8 bits, bytes per line = width,
// palette block 0x0C + 768 bytes of 8-bit components at the end).
std::vector<std::uint8_t> pcx_encode(std::uint16_t width, std::uint16_t height,
                                     const std::uint8_t* pixels, const std::array<std::uint8_t, 768>& palette8);
// Writes it to a file (to a temporary name, then renamed); false with a message on failure.
bool pcx_write_file(const std::filesystem::path& path, std::uint16_t width, std::uint16_t height,
                    const std::uint8_t* pixels, const std::array<std::uint8_t, 768>& palette8, std::string& error);

}  // namespace tools
