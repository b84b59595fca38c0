#pragma once
// The window's list of player keys, drawn over the picture on request.
#include "host/console_font.h"
#include "host/frame_image.h"

namespace host {

// Draws the key list in the top left corner of `image` (a darkened box with
// text in the console font, twice as large on the 720 x 400 text screen).
// With `cue_keys` (the window runs the cue editor) the list ends with the
// editor's keys C, B and S.
void draw_help_overlay(RgbImage& image, const ConsoleFont& font, bool cue_keys);

}  // namespace host
