/*
 * Asks the script where the songs are, loads their list and reads single songs from that folder; a
 * missing list becomes an error text.
 */
#include "tests/tracker/real_songs.h"

#include <cstdio>
#include <fstream>
#include <iterator>

namespace real_songs {
namespace {

namespace fs = std::filesystem;

// The folder scripts/real-songs keeps the songs in, as it says.
fs::path songs_folder() {
  const std::string script = fs::path(VREDE_SOURCE_TREE) / "scripts" / "real-songs";
  // The single quotes keep a path with spaces one word to the shell.
  FILE* p = popen(("'" + script + "' --where").c_str(), "r");
  if (!p) return {};
  char line[4096] = {};
  const bool got = std::fgets(line, sizeof line, p) != nullptr;
  pclose(p);
  std::string folder = got ? line : "";
  while (!folder.empty() && (folder.back() == '\n' || folder.back() == '\r')) folder.pop_back();
  return folder;
}

}  // namespace

const Songs& all() {
  // Later calls, also those from read(), get this same result, error included.
  static const Songs songs = [] {
    Songs s;
    const fs::path folder = songs_folder();
    std::ifstream list(folder / "songs.txt");
    // An empty folder would make the path plain songs.txt, looked up in the working directory, so
    // it is tested too.
    if (folder.empty() || !list) {
      s.error = "the real songs are not at " + (folder / "songs.txt").string() + ": run scripts/real-songs";
      return s;
    }
    s.root = folder / "songs";
    for (std::string line; std::getline(list, line);)
      if (!line.empty()) s.names.push_back(line);
    return s;
  }();
  return songs;
}

std::vector<std::uint8_t> read(const std::string& name) {
  std::ifstream in(all().root / name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace real_songs
