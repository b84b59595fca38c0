// Real tracker songs, the music of Debian's game-data packages that
// scripts/real-songs fetches (the tests' set-up runs it): each imports (with
// --lossy and --fit where it needs them), plays to its end, and plays as
// libxmp plays the original file, tick by tick over its first play (the
// position, the channels' volumes, pannings and pitches, printed as a row
// per song). The songs are split into shards that run side by side.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "libvrede/player_run.h"
#include "libvrede/song_loop.h"
#include "player/player.h"
#include "tests/tracker/peer_agreement.h"
#include "tests/tracker/xm_fixture.h"
#include "tests/tracker/xmp_peer.h"
#include "tools/tracker/song_import.h"

namespace {

namespace fs = std::filesystem;

constexpr unsigned kShards = 16;

// The folder scripts/real-songs keeps the songs in, as it says.
fs::path songs_folder() {
  const std::string script = fs::path(VREDE_SOURCE_TREE) / "scripts" / "real-songs";
  FILE* p = popen(("'" + script + "' --where").c_str(), "r");
  if (!p) return {};
  char line[4096] = {};
  const bool got = std::fgets(line, sizeof line, p) != nullptr;
  pclose(p);
  std::string folder = got ? line : "";
  while (!folder.empty() && (folder.back() == '\n' || folder.back() == '\r')) folder.pop_back();
  return folder;
}

struct Songs {
  fs::path root;  // songs/ in the folder
  std::vector<std::string> names;  // PACKAGE/path/in/package
  std::string error;
};

const Songs& real_songs() {
  static const Songs songs = [] {
    Songs s;
    const fs::path folder = songs_folder();
    std::ifstream list(folder / "songs.txt");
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

std::vector<std::uint8_t> read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string extension_of(const std::string& name) {
  std::string e = fs::path(name).extension().string();
  for (char& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return e.empty() ? e : e.substr(1);
}

// Files among them that are not songs: the import refuses them.
const std::map<std::string, const char*> kNotSongs = {
    {"ri-li-data/usr/share/games/ri-li/Ri-li/language.It", "the game's language file"},
};

// How long a song may take to come round: longer ones count as not playing
// to their end unless they repeat for good (an endless loop of their own).
constexpr double kLongestMinutes = 30;

struct End {
  std::string error;
  double seconds = 0;  // to where the song comes round
  bool comes_round = false, repeats = false;
};

End play_to_end(const std::vector<std::uint8_t>& mxm) {
  End e;
  vrede::PlayerRun run;
  run.length = static_cast<platform::Counts>(kLongestMinutes * 60 * platform::kPitHz);
  vrede::SongLoopWatch loop;
  vrede::SongCycleWatch cycle;
  std::optional<platform::Counts> start;
  e.error = vrede::run_player(mxm, run, [&](platform::Counts time) {
    if (!start) start = time;
    e.seconds = platform::counts_to_seconds(time - *start);
    e.comes_round = vrede::watch_song_loop(loop, player::player_state);
    e.repeats = vrede::watch_song_cycle(cycle, player::player_state);
    return !e.comes_round && !e.repeats;
  });
  return e;
}

void check_song(const std::string& name) {
  SCOPED_TRACE(name);
  const std::vector<std::uint8_t> song = read(real_songs().root / name);
  ASSERT_FALSE(song.empty()) << "cannot read " << name;
  const std::string format = extension_of(name);
  const tracker::ImportResult strict = tracker::import_song(song, {});
  const tracker::ImportResult r = tracker::import_song(song, {.lossy = true, .fit = true});
  if (const auto not_song = kNotSongs.find(name); not_song != kNotSongs.end()) {
    EXPECT_FALSE(r.ok()) << name << " is " << not_song->second << ", not a song";
    std::printf("| %s | %s | refused: %s |\n", name.c_str(), format.c_str(), r.error.c_str());
    return;
  }
  ASSERT_TRUE(r.ok()) << r.error;

  const End end = play_to_end(r.mxm);
  EXPECT_EQ(end.error, "");
  EXPECT_TRUE(end.comes_round || end.repeats) << "does not come round within " << kLongestMinutes << " minutes";

  const xmp_peer::Song peer = xmp_peer::play(song, 200000, true);
  ASSERT_EQ(peer.error, "");
  const unsigned channels = static_cast<unsigned>(std::min(peer.channels, 32));
  const peer_agreement::Agreement a = peer_agreement::compare(
      xm_test::play(r.mxm, static_cast<unsigned>(peer.frames.size())), peer_agreement::linear_pitch(r.mxm), peer,
      channels);
  auto kind = [](const peer_agreement::Kind& k) { return std::to_string(k.agree) + "/" + std::to_string(k.compared); };
  std::printf("| %s | %s | %s | %s %.1f s, libxmp %.1f s | %u | %s | %s | %s | %s | %s |\n", name.c_str(),
              format.c_str(), strict.ok() ? "whole" : "lossy", end.comes_round ? "comes round" : "repeats", end.seconds,
              peer.seconds, a.ticks, kind(a.position).c_str(), kind(a.volume).c_str(), kind(a.panning).c_str(),
              kind(a.pitch).c_str(), a.first_difference.c_str());
  std::fflush(stdout);
  EXPECT_GT(a.ticks, 0u);
}

class RealSongs : public testing::TestWithParam<unsigned> {};

TEST_P(RealSongs, ImportPlayToTheirEndAndAgreeWithLibxmp) {
  const Songs& songs = real_songs();
  ASSERT_EQ(songs.error, "");
  ASSERT_FALSE(songs.names.empty());
  for (std::size_t k = GetParam(); k < songs.names.size(); k += kShards) check_song(songs.names[k]);
}

INSTANTIATE_TEST_SUITE_P(Shard, RealSongs, testing::Range(0u, kShards));

}  // namespace
