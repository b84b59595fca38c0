#pragma once
// Small programs for the emulated PC, standing in for the show in the front
// ends' tests: they set modes, draw known pictures at each retrace, test the
// keyboard and print, as the show does.
#include <cstdint>

#include "host/frame_image.h"
#include "platform/clock.h"

namespace host_test {

// Mode 13h for kPictureFrames retraces, drawing picture_pixel(x, y, k) after
// the k-th retrace with the DAC of picture_dac; then text mode with a
// scroller on row 0 until a key is waiting; then "bye\n" and exit status
// kPicturesExitStatus.
void pictures_then_scroller();
constexpr int kPictureFrames = 140;  // 2 seconds
constexpr int kPicturesExitStatus = 0;
std::uint8_t picture_pixel(int x, int y, std::uint64_t k);
std::uint8_t picture_dac(int entry, int component);
// The picture drawn after retrace k, as RGB.
host::RgbImage expected_picture(std::uint64_t k);
// The scroller's row 0 after its s-th step.
char scroller_char(int column, std::uint64_t step);

// Mode 13h with picture k = 1, then waits for a key (setting key_seen()),
// switches to text mode, prints "key\n" and ends.
void picture_until_key();
bool key_seen();
void reset_key_seen();

// Mode 13h with picture k = 1, 2, ... kSecondPictures, each for a second
// (70 retraces); then ends with status 0.
void picture_each_second();
constexpr int kSecondPictures = 12;

// Prints "fatal\n" and ends with status 1 after half a second.
void fatal_after_half_a_second();

// Prints kOpenLineMessage (no line end, as the show's fatal messages) after
// a fifth of a second of emulated and of real time, runs on for as long
// again, and ends with status 1: a progress line is due both before and
// after the text.
void slow_message_without_line_end();
inline constexpr char kOpenLineMessage[] = "Could not open module file.";

// Mode 13h; after `retraces` retraces it raises `signal`, as Ctrl+C on the
// terminal or a kill would come, and then either ends at once (status 0,
// without moving time on) or runs on until it is stopped.
struct RaisedSignal {
  int signal = 2;  // SIGINT
  int retraces = 35;
  bool end_there = false;
};
void set_raised_signal(const RaisedSignal& how);
void raise_signal_program();

}  // namespace host_test
