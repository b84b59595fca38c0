// Real tracker songs, the music of Debian's game-data packages that
// scripts/real-songs fetches (the tests' set-up runs it): each imports (with
// --lossy and --fit where it needs them), plays to its end, and plays as
// libxmp plays the original file, tick by tick over its first play: the
// position on every tick, and for MOD, S3M and XM the channels' volumes
// (and an XM's pitches) on nearly every channel-tick, but where a song is
// listed with the reason it differs. Each prints a row per song (the
// volumes, pannings and pitches that agree); the songs are split into
// shards that run side by side.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "libvrede/player_run.h"
#include "libvrede/song_loop.h"
#include "player/player.h"
#include "tests/tracker/peer_agreement.h"
#include "tests/tracker/real_songs.h"
#include "tests/tracker/xm_fixture.h"
#include "tests/tracker/xmp_peer.h"
#include "tools/show/show_music.h"
#include "tools/tracker/losses.h"
#include "tools/tracker/mxm_to_module.h"
#include "tools/tracker/song_import.h"
#include "tools/tracker/xm_reader.h"
#include "tools/tracker/xm_to_module.h"

namespace {

namespace fs = std::filesystem;

constexpr unsigned kShards = 16;

std::string extension_of(const std::string& name) {
  std::string e = fs::path(name).extension().string();
  for (char& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return e.empty() ? e : e.substr(1);
}

// Files among them that are not songs: the import refuses them.
const std::map<std::string, const char*> kNotSongs = {
    {"ri-li-data/usr/share/games/ri-li/Ri-li/language.It", "the game's language file"},
};

// Songs that miss a threshold for a reason the import cannot make up for:
// where libxmp plays otherwise than the trackers (and libopenmpt) do, or
// what the module cannot hold. Each is checked to differ still, so that
// the list says what the songs do.
struct Difference {
  const char* what;  // "position", "volume" or "pitch"
  std::string why;
};
const std::string kA0F =
    "libxmp also slides A0F (down by 15) on the row's first tick, in XM songs and in MOD songs it takes for "
    "FastTracker's; FastTracker 2, ProTracker and libopenmpt, and so the player, start on the second";
const std::string kAutoVibrato =
    "libxmp's auto-vibrato starts downwards, FastTracker 2's and libopenmpt's, and so the player's, upwards";
const std::string kArpeggio =
    "libxmp 4.5 plays arpeggio base, +x, +y; FastTracker 2 and libopenmpt, and so the import, base, +y, +x";
const std::string kVibratoDepth = "the player's vibrato reaches its full depth at the waveform's peaks, libxmp's 15/16 of it";
const std::string kEnvelope =
    "volume envelopes: a loop rewritten to play its start's value interpolates the segment before its end over "
    "one tick fewer, and the fade-out after a key-off starts a tick later in the player";
const std::string kInstrumentChange =
    "a channel that changes instrument (at 2:64 and after): the player plays the new instrument's sample at its "
    "transpose, libxmp keeps the pitch it had; not yet explained";
const std::string kInstrumentAlone =
    "an instrument number alone: libxmp changes to the new instrument's sample and its volume, the player keeps "
    "the sample heard (as FastTracker 2 does)";
const std::string kSpeed = "a speed above 31 near the song's end, which the module cannot set (a loss): the rows after it are shorter";
const std::string kTempoSlide = "tempo slides T0x and T1x, which the module cannot play (a loss)";
std::string both(const std::string& a, const std::string& b) { return a + "; and " + b; }
const std::multimap<std::string, Difference> kDiffering = {
    {"ballz-data/usr/share/games/ballz/finalman-quickie.xm", {"pitch", both(kArpeggio, kVibratoDepth)}},
    {"bomberclone-data/usr/share/games/bomberclone/music/cerror-bobmberclone.xm", {"pitch", kAutoVibrato}},
    {"bomberclone-data/usr/share/games/bomberclone/music/cerror-bomberclone_numero_2.xm", {"pitch", both(kAutoVibrato, kArpeggio)}},
    {"bomberclone-data/usr/share/games/bomberclone/music/cerror-bomberclone_numero_2.xm", {"volume", kEnvelope}},
    {"bomberclone-data/usr/share/games/bomberclone/music/mario_is_a_weenie.xm", {"pitch", both(kAutoVibrato, kArpeggio)}},
    {"bomberclone-data/usr/share/games/bomberclone/music/zb-tnt.xm", {"pitch", both(kArpeggio, kVibratoDepth)}},
    {"criticalmass-data/usr/share/games/criticalmass/lg-criti.xm", {"volume", kEnvelope}},
    {"heroes-sound-tracks/usr/share/games/heroes/mod/endscroll.xm", {"volume", kA0F}},
    {"heroes-sound-tracks/usr/share/games/heroes/mod/heroes01.xm", {"volume", both(kEnvelope, kA0F)}},
    {"heroes-sound-tracks/usr/share/games/heroes/mod/heroes06.xm", {"pitch", kAutoVibrato}},
    {"heroes-sound-tracks/usr/share/games/heroes/mod/heroes09.xm", {"volume", kA0F}},
    {"ironseed-data/usr/share/games/ironseed/sound/CARGO.MOD", {"volume", kA0F}},
    {"ironseed-data/usr/share/games/ironseed/sound/GAME.MOD", {"volume", kA0F}},
    {"madbomber-data/usr/share/games/madbomber/music/gluppobe.mod", {"volume", kA0F}},
    {"open-invaders-data/usr/share/open-invaders/endsong.mod", {"volume", kA0F}},
    {"pachi-data/usr/share/pachi/music/credits.s3m", {"position", kSpeed}},
    {"pachi-data/usr/share/pachi/music/menu.s3m", {"position", kSpeed}},
    {"pachi-data/usr/share/pachi/music/stage3.s3m", {"position", kSpeed}},
    {"pekka-kana-2-data/usr/share/games/pekka-kana-2/data/music/hiscore.xm", {"pitch", kAutoVibrato}},
    {"pekka-kana-2-data/usr/share/games/pekka-kana-2/data/music/hiscore.xm", {"volume", kA0F}},
    {"pekka-kana-2-data/usr/share/games/pekka-kana-2/data/music/map.xm", {"pitch", kAutoVibrato}},
    {"pekka-kana-2-data/usr/share/games/pekka-kana-2/data/music/song01.xm", {"volume", kA0F}},
    {"pekka-kana-2-data/usr/share/games/pekka-kana-2/data/music/song02.xm", {"pitch", kAutoVibrato}},
    {"pekka-kana-2-data/usr/share/games/pekka-kana-2/data/music/song02.xm", {"volume", kA0F}},
    {"pekka-kana-2-data/usr/share/games/pekka-kana-2/data/music/song03.xm", {"volume", kA0F}},
    {"pekka-kana-2-data/usr/share/games/pekka-kana-2/data/music/song05.xm", {"pitch", kVibratoDepth}},
    {"pekka-kana-2-data/usr/share/games/pekka-kana-2/data/music/song05.xm", {"volume", kA0F}},
    {"pekka-kana-2-data/usr/share/games/pekka-kana-2/data/music/song06.xm", {"pitch", kAutoVibrato}},
    {"pekka-kana-2-data/usr/share/games/pekka-kana-2/data/music/song07.xm", {"pitch", both(kAutoVibrato, kVibratoDepth)}},
    {"pekka-kana-2-data/usr/share/games/pekka-kana-2/data/music/song08.xm", {"pitch", kAutoVibrato}},
    {"pekka-kana-2-data/usr/share/games/pekka-kana-2/data/music/song09.xm", {"pitch", kAutoVibrato}},
    {"pekka-kana-2-data/usr/share/games/pekka-kana-2/data/music/song09.xm", {"volume", kA0F}},
    {"pekka-kana-2-data/usr/share/games/pekka-kana-2/data/music/song12.xm", {"pitch", kAutoVibrato}},
    {"pekka-kana-2-data/usr/share/games/pekka-kana-2/data/music/song13.xm", {"pitch", kAutoVibrato}},
    {"pekka-kana-2-data/usr/share/games/pekka-kana-2/data/music/song13.xm", {"volume", kA0F}},
    {"pingus-data/usr/share/games/pingus/data/music/pingus-2.it", {"position", kTempoSlide}},
    {"rafkill-data/usr/share/games/rafkill/data/intro.mod", {"volume", kA0F}},
    {"rafkill-data/usr/share/games/rafkill/music/song1.xm", {"volume", kA0F}},
    {"rafkill-data/usr/share/games/rafkill/music/song2.xm", {"pitch", kAutoVibrato}},
    {"rafkill-data/usr/share/games/rafkill/music/song3.xm", {"pitch", kInstrumentChange}},
    {"rafkill-data/usr/share/games/rafkill/music/song3.xm", {"volume", kInstrumentAlone}},
    {"rafkill-data/usr/share/games/rafkill/music/song5.xm", {"pitch", kAutoVibrato}},
    {"ri-li-data/usr/share/games/ri-li/Ri-li/Sounds/jeu2.xm", {"pitch", kAutoVibrato}},
    {"vor/usr/share/vor/mph.xm", {"volume", kEnvelope}},
};

// For an XM that --fit made smaller: the octaves each fitted sample was
// lowered by, from its transpose before fitting (the import's conversion
// alone) and in the module. A transpose that two samples of an instrument
// share after fitting with different octaves is left out: their notes are
// compared as they are.
peer_agreement::FitOctaves fit_octaves(const std::vector<std::uint8_t>& xm, const std::vector<std::uint8_t>& mxm) {
  peer_agreement::FitOctaves fit;
  tracker::XmReadResult read = tracker::parse_xm(xm);
  const tracker::MxmReadResult fitted = tracker::mxm_to_module(mxm);
  if (!read.song || !fitted.module) return fit;
  tracker::Losses losses;
  const tools::Module before = tracker::xm_to_module(std::move(*read.song), losses);
  std::map<std::pair<std::uint8_t, std::int16_t>, bool> shared;
  const std::size_t count = std::min(before.instruments.size(), fitted.module->instruments.size());
  for (std::size_t i = 0; i < count; ++i) {
    const auto& was = before.instruments[i].samples;
    const auto& now = fitted.module->instruments[i].samples;
    if (was.size() != now.size()) continue;
    for (std::size_t k = 0; k < now.size(); ++k) {
      const int lowered = was[k].transpose - now[k].transpose;
      const std::pair<std::uint8_t, std::int16_t> key{static_cast<std::uint8_t>(i + 1), now[k].transpose};
      const int octaves = lowered > 0 && lowered % 3072 == 0 ? lowered / 3072 : 0;
      const auto [it, added] = fit.emplace(key, octaves);
      if (!added && it->second != octaves) shared[key] = true;
    }
  }
  for (const auto& [key, _] : shared) fit.erase(key);
  std::erase_if(fit, [](const auto& entry) { return entry.second == 0; });
  return fit;
}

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

// The share of channel-ticks that agree with libxmp: the volume within one
// of its steps, the pitch within 1/16 semitone (0: not checked). Every song
// keeps its position on every tick.
struct Thresholds {
  double volume = 0, pitch = 0;
};
Thresholds thresholds_of(const std::string& format) {
  if (format == "mod" || format == "s3m") return {.volume = 97};
  if (format == "xm") return {.volume = 99, .pitch = 99};
  return {};
}

void check_song(const std::string& name) {
  SCOPED_TRACE(name);
  const std::vector<std::uint8_t> song = real_songs::read(name);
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
  // A song that needs --lossy or --fit says what it loses, one line a kind.
  if (!strict.ok()) {
    EXPECT_FALSE(strict.losses.empty() && r.fitted.empty()) << strict.error;
  }

  const End end = play_to_end(r.mxm);
  EXPECT_EQ(end.error, "");
  EXPECT_TRUE(end.comes_round || end.repeats) << "does not come round within " << kLongestMinutes << " minutes";

  const xmp_peer::Song peer = xmp_peer::play(song, 200000, true);
  ASSERT_EQ(peer.error, "");
  const unsigned channels = static_cast<unsigned>(std::min(peer.channels, 32));
  const peer_agreement::Agreement a = peer_agreement::compare(
      xm_test::play(r.mxm, static_cast<unsigned>(peer.frames.size())), peer_agreement::linear_pitch(r.mxm), peer,
      channels, format == "xm" && !r.fitted.empty() ? fit_octaves(song, r.mxm) : peer_agreement::FitOctaves{});
  auto kind = [](const peer_agreement::Kind& k) { return std::to_string(k.agree) + "/" + std::to_string(k.compared); };
  std::printf("| %s | %s | %s | %s %.1f s, libxmp %.1f s | %u | %s | %s | %s | %s | %s |\n", name.c_str(),
              format.c_str(), strict.ok() ? "whole" : "lossy", end.comes_round ? "comes round" : "repeats", end.seconds,
              peer.seconds, a.ticks, kind(a.position).c_str(), kind(a.volume).c_str(), kind(a.panning).c_str(),
              kind(a.pitch).c_str(), a.first_difference.c_str());
  std::fflush(stdout);
  EXPECT_GT(a.ticks, 0u);

  std::map<std::string, std::string> listed;
  for (auto [it, last] = kDiffering.equal_range(name); it != last; ++it) listed[it->second.what] = it->second.why;
  auto check = [&](const char* what, bool met, const std::string& first) {
    if (const auto l = listed.find(what); l != listed.end())
      EXPECT_FALSE(met) << what << " is listed as differing (" << l->second << ") but agrees: take it off the list";
    else
      EXPECT_TRUE(met) << what << ": " << first;
  };
  const Thresholds t = thresholds_of(format);
  check("position", a.position.agree == a.position.compared, a.position.first);
  if (t.volume > 0) check("volume", a.volume.percent() >= t.volume, a.volume.first);
  if (t.pitch > 0) check("pitch", a.pitch.percent() >= t.pitch, a.pitch.first);
}

class RealSongs : public testing::TestWithParam<unsigned> {};

TEST_P(RealSongs, ImportPlayToTheirEndAndAgreeWithLibxmp) {
  const real_songs::Songs& songs = real_songs::all();
  ASSERT_EQ(songs.error, "");
  ASSERT_FALSE(songs.names.empty());
  for (std::size_t k = GetParam(); k < songs.names.size(); k += kShards) check_song(songs.names[k]);
}

INSTANTIATE_TEST_SUITE_P(Shard, RealSongs, testing::Range(0u, kShards));

// A show made with a real MOD as its music plays to the song's end, with
// the sync values placed over it.
TEST(RealSongShow, AShowOfARealModPlaysToItsEnd) {
  const real_songs::Songs& songs = real_songs::all();
  ASSERT_EQ(songs.error, "");
  const fs::path song = songs.root / "rockdodger/usr/share/rockdodger/4est_fulla3s.mod";
  ASSERT_TRUE(fs::exists(song)) << song;
  std::vector<std::string> said;
  const tools::ShowMusic music = tools::prepare_show_music(song, std::nullopt, [&](const std::string& l) { said.push_back(l); });
  ASSERT_TRUE(music.timeline.end);
  EXPECT_FALSE(music.cues.empty());
}

}  // namespace
