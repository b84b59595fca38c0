#pragma once
// Where the show's files are found when the user names no folder.
#include <filesystem>
#include <optional>
#include <string>

namespace host {

// The first folder of these that exists: the one named by the environment
// variable VREDE_DATA, "data" in the working directory, "data" beside the
// running executable, and "../share/vrede/data" from the executable's folder
// (where `make install` puts it). None when none exists.
std::optional<std::filesystem::path> default_data_dir();

// The default data folder as help texts' examples name it, so that they work
// as printed: VREDE_DATA when set, else the folder found, relative to the
// working directory when it lies inside it; "data" when there is none.
std::string example_data_dir();

}  // namespace host
