#pragma once
// The songs the speed benchmarks play: the default data set's music and
// three songs composed here in the manner of tracker music (drums as 8-bit
// one-shot samples, a looped 16-bit bass and pad with envelopes, a lead with
// vibrato, chords with arpeggios and slides), 4, 8, 16, 24 and 32 channels,
// about 100 to 140 seconds each.
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace bench {

struct BenchSong {
  std::string name;
  std::filesystem::path mxm;
  std::filesystem::path xm;  // empty while no XM export is at hand
  unsigned channels = 0;
};

// The folder of the build the benchmark runs from, and its programs.
std::filesystem::path build_dir();
std::filesystem::path built_program(const char* name);

// Writes the songs into `folder` (made if missing) as MXM, and as XM through
// `vrede-tool export` where that command exists. Throws std::runtime_error
// when a song cannot be written.
std::vector<BenchSong> write_bench_songs(const std::filesystem::path& folder);

// A folder for the benchmarks' files, in memory-backed storage where there is
// one (/dev/shm), so that the disk does not time the outputs; removed with
// its contents when the object goes.
class ScratchFolder : public test_support::TempFolder {
 public:
  ScratchFolder();
};

}  // namespace bench
