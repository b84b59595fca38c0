#pragma once
// The pictures of the scene script and the sync values it waits for: the
// script's own data, also read by the tools that build and check shows.
#include <cstdint>

namespace demo {

// A picture that a loop decodes while the sync value holds `sync`; the last
// scene's picture also brings its palette.
struct SyncPicture {
  std::uint8_t sync;
  const char* file;
  bool with_palette;
};

// The pictures of the steps before the loops, each loaded with its palette.
inline constexpr const char* kSizePicture = "data\\vasko.pcx";  // sizes the one picture buffer
inline constexpr const char* kLogoPicture = "data\\vasklogo.pcx";
inline constexpr const char* kDancePictures[] = {"data\\dance1.pcx", "data\\dance2.pcx", "data\\dance3.pcx"};
inline constexpr const char* kFlashPicture = "data\\ojoj.pcx";  // loaded after the red flash

// Loop A: four independent tests.
inline constexpr SyncPicture kSpringPictures[] = {
    {9, "data\\spring.pcx", false},
    {10, "data\\spring2.pcx", false},
    {11, "data\\spring3.pcx", false},
    {12, "data\\spring4.pcx", false},
};

// Loop B: the first entry that matches, in this order.
inline constexpr SyncPicture kSequencePictures[] = {
    {16, "data\\vasko1.pcx", false}, {17, "data\\brum.pcx", false},  {18, "data\\tm.pcx", false},
    {19, "data\\tm1_2.pcx", false},  {20, "data\\tm2.pcx", false},   {32, "data\\elit1.pcx", false},
    {33, "data\\elit2.pcx", false},  {34, "data\\elit3.pcx", false}, {35, "data\\elit4.pcx", false},
    {36, "data\\elit5.pcx", false},  {37, "data\\elit6.pcx", false}, {48, "data\\love.pcx", false},
    {49, "data\\love2.pcx", false},  {50, "data\\love3.pcx", false}, {51, "data\\love4.pcx", false},
};

// Loop C: the first entry that matches, in this order.
inline constexpr SyncPicture kLastScenePictures[] = {
    {96, "data\\spring.pcx", false},  {97, "data\\spring2.pcx", false}, {98, "data\\spring3.pcx", false},
    {99, "data\\spring4.pcx", false}, {80, "data\\vasko.pcx", true},
};

// The steps before the loops wait for 1..8 in turn; the steps after syncs
// 1, 6 and 7 begin with a fade.
inline constexpr std::uint8_t kFirstStepSync = 1;
inline constexpr std::uint8_t kLastStepSync = 8;
inline constexpr std::uint8_t kLoopAEnd = 13;   // loop A ends at exactly this value
inline constexpr std::uint8_t kLoopBEnd = 64;   // loop B at this value or more
inline constexpr std::uint8_t kLoopCEnd = 112;  // loop C likewise

}  // namespace demo
