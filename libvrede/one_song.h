#pragma once
// The one song a program can have open at a time (the player is one static
// workspace): whether it is taken, so that an opening that has work to do
// before vrede_open can refuse at once, and the words of the refusal.
namespace vrede {

bool song_is_open();
inline constexpr const char* kSongAlreadyOpen = "a song is already open: close it first (one song at a time)";

}  // namespace vrede
