#pragma once
// XM files in the layouts of other writers, made from a file the project's
// XM writer wrote (version 1.04): the tests read them against the file they
// came from, and the fuzz targets start from them.
#include <cstdint>
#include <vector>

namespace xm_layouts {

// The same song in the layout of version 1.03 (the instruments' headers and
// sample headers before the patterns, all the sample data after them) or
// 1.02 (as 1.03, with each pattern header's row count in one byte, less
// one). Whatever follows the last sample's data stays at the end.
std::vector<std::uint8_t> older_layout(const std::vector<std::uint8_t>& xm, std::uint16_t version);

// The same song with every 8-bit sample whose point-to-point steps take at
// most 16 values stored ADPCM-packed (a table of the 16 steps, then a 4-bit
// table index a point, the low nibble first): the same points.
std::vector<std::uint8_t> adpcm_packed(const std::vector<std::uint8_t>& xm);

}  // namespace xm_layouts
