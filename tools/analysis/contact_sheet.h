#pragma once
// A contact sheet of the show: the show is run on a fresh emulated machine,
// one frame of each scene is kept (a scene begins where the music's sync
// value changes), and the frames are tiled into one image with a caption
// under each: the time, the sync value and what is on screen.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "host/console_font.h"
#include "host/frame_copy.h"
#include "host/frame_image.h"
#include "platform/clock.h"
#include "platform/vga.h"

namespace tools {

// The frame that stands for one scene.
struct SceneFrame {
  platform::Counts time = 0;  // emulated time since power on
  std::uint64_t number = 0;   // its retrace number (the last one for the screen the program left)
  bool after_end = false;     // the screen as the program left it, after the last retrace
  std::uint8_t sync = 0;      // the sync value then
  host::FrameCopy screen;     // what the VGA showed (its own time: the first frame of that look)
  host::RgbImage image;       // the frame at its mode's resolution
  std::string label;          // what is shown ("dance1.pcx", "red flash", "closing scroller")
};

// Picks one frame per scene from the frames of a run, in their order.
//
// The frames are cut into stretches of equal sync value. In each stretch the
// candidates are the frames that are not all black and whose pixels (or text)
// differ from the scene of the stretch before: a palette fade of the picture
// on screen, or a redraw of it, is no new scene. Of the candidates the
// brightest is kept, the latest of equally bright ones: the end of a fade-in,
// the last frame before the next change on a still picture, the first step
// of a flash that fades out. A stretch without candidates adds nothing, and
// neither does one whose frame looks exactly like a scene already picked.
class SceneFramePicker {
 public:
  explicit SceneFramePicker(const host::ConsoleFont& font) : font_(font) {}

  void add(const platform::Frame& frame, std::uint8_t sync);
  // The screen as the program left it (drawn after the last retrace): a
  // scene of its own when it shows something new.
  void add_final(const platform::Frame& frame, std::uint8_t sync);
  // The scenes picked, with the stretch still open closed.
  std::vector<SceneFrame> take();

 private:
  void consider(const platform::Frame& frame, std::uint8_t sync);
  void close_stretch();
  std::uint64_t brightness(const platform::Frame& frame);

  const host::ConsoleFont& font_;
  std::vector<SceneFrame> picked_;
  bool in_stretch_ = false;
  std::uint8_t stretch_sync_ = 0;
  bool has_best_ = false;
  SceneFrame best_;
  bool has_previous_ = false;
  host::FrameCopy previous_;  // the screen of the last stretch that had one
  std::uint64_t best_brightness_ = 0;
  // The last mode 13h frame seen and its brightness, so that a screen that
  // stays as it is costs one comparison per frame.
  bool has_last_ = false;
  host::FrameCopy last_;
  std::uint64_t last_brightness_ = 0;
  host::RgbImage scratch_;
};

// A picture of the data folder, decoded, to name what a frame shows.
struct NamedPicture {
  std::string name;  // file name, "dance1.pcx"
  std::uint16_t width = 0, height = 0;
  std::vector<std::uint8_t> pixels;
};

// The show's 25 pictures as the program decodes them from `data`; those that
// cannot be read are left out.
std::vector<NamedPicture> read_show_pictures(const std::filesystem::path& data);

// What a screen shows: the first picture whose pixels it has at its top-left
// corner; a screen of one colour ("red flash" when red leads, else "cleared
// screen"); in text mode "closing scroller", or "closing lines" for the
// screen the program left.
std::string describe_screen(const SceneFrame& scene, const std::vector<NamedPicture>& pictures);

// Whether two labelled scenes show the same thing: the same picture in the
// same colours (what a larger picture before it left around it aside), or
// else exactly the same screen.
bool same_scene(const SceneFrame& a, const SceneFrame& b, const std::vector<NamedPicture>& pictures);

// Runs the show headless on a fresh machine without a card, with the music
// of `data`, pressing a key 2 seconds into the closing scroller, and returns
// its scenes, labelled, each scene once (the first time it is on screen:
// the music goes round its pictures more than once). An empty string, or what went wrong (the program's
// own message when it stopped on an error). Ctrl+C or SIGTERM during the run
// stops it (host::stop_signal_received() then tells).
std::string collect_show_scenes(const std::filesystem::path& data, const host::ConsoleFont& font,
                                std::vector<SceneFrame>& scenes);

// The sheet's geometry: every tile is 320 x 200 with a caption strip below.
constexpr int kTileWidth = 320, kTileHeight = 200;
constexpr int kCaptionHeight = 20;
constexpr int kSheetMargin = 8;  // around the tiles and between them

struct TilePlace {
  int x, y;  // the tile's top-left corner in the sheet
};
TilePlace tile_place(std::size_t index, int columns);
// The sheet's size for `count` tiles.
int sheet_width(std::size_t count, int columns);
int sheet_height(std::size_t count, int columns);

// A frame's image (host::frame_image) as a 320 x 200 tile: a mode 13h frame
// as it is; a text frame (720 x 400) with the ninth dot column of each cell
// left out and each 2 x 2 dots averaged.
host::RgbImage tile_image(const host::RgbImage& full);

// "0:12.34  sync 2  dance1.pcx"
std::string caption(const SceneFrame& scene);

// The sheet: the scenes in rows of `columns` tiles (1 or more), each with
// its caption drawn in the console font.
host::RgbImage contact_sheet(const std::vector<SceneFrame>& scenes, int columns, const host::ConsoleFont& font);

}  // namespace tools
