#pragma once
// The real tracker songs the tests play: the music of Debian's game-data
// packages, which scripts/real-songs fetches into a cache folder (the
// tests' set-up runs it) and lists in its songs.txt.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace real_songs {

struct Songs {
  std::filesystem::path root;      // the folder the names are relative to
  std::vector<std::string> names;  // PACKAGE/path/in/package, as songs.txt lists them
  std::string error;               // why there are none
};

// The songs where scripts/real-songs says it keeps them (read once).
const Songs& all();

// A song's bytes (empty when it cannot be read).
std::vector<std::uint8_t> read(const std::string& name);

}  // namespace real_songs
