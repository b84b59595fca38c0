#pragma once
// Output file names: the kind of file a name asks for.
#include <filesystem>
#include <string_view>

namespace host {

// Whether `path` ends in `extension` (".png"; given in lower case), letter
// case ignored.
bool has_extension(const std::filesystem::path& path, std::string_view extension);

}  // namespace host
