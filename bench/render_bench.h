#pragma once
// The music benchmarks against libxmp, one of each per benchmark song.
#include <filesystem>
#include <vector>

#include "bench_songs.h"

namespace bench {

// `scratch` holds the renders' output files.
void register_music_benchmarks(const std::vector<BenchSong>& songs, const std::filesystem::path& scratch);

}  // namespace bench
