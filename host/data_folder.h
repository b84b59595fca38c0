#pragma once
// Where the show's files are found when the user names no folder.
#include <filesystem>
#include <optional>

namespace host {

// The folder "data" in the working directory, else the one beside the
// running executable; none when neither exists.
std::optional<std::filesystem::path> default_data_dir();

}  // namespace host
