#pragma once
// The whole-process benchmarks of the show, registered at start-up.
#include <filesystem>

namespace bench {

// `scratch` holds the runs' output files.
void register_show_benchmarks(const std::filesystem::path& scratch);

}  // namespace bench
