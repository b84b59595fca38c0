#pragma once
// Start-up to the first sample against libxmp's and libopenmpt's players.
#include <filesystem>
#include <vector>

#include "bench_songs.h"

namespace bench {

// On the four-channel song (as XM too); `scratch` holds the outputs.
void register_startup_benchmark(const std::vector<BenchSong>& songs, const std::filesystem::path& scratch);

}  // namespace bench
