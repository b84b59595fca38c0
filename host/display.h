#pragma once
// The live window (SDL2): the emulated screen at 4:3 in the largest area that
// fits, with sharp square-edged pixels: whole multiples are drawn as blocks,
// other sizes through the next whole multiple and then a smooth reduction, so
// that every pixel keeps the same width. Presents in step with the display's
// refresh (vsync).
#include "host/sdl_library.h"

#include <string>

#include "host/frame_image.h"

namespace host {

class Display {
 public:
  Display() = default;
  ~Display();
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

  // Opens a resizable window of scale x 320 x 240, or of the largest whole
  // scale that fits the screen; false with SDL's reason.
  bool open(const char* title, int scale, bool fullscreen, std::string& error);
  void toggle_fullscreen();
  // Shows `image` (its size may change from one call to the next) and waits
  // for the display's refresh. When the image is the one on screen and the
  // window has neither changed size nor lost its contents, nothing is drawn
  // and the call only waits a few milliseconds.
  void present(const RgbImage& image, bool image_changed);
  SDL_Window* window() { return window_; }

 private:
  static constexpr std::uint32_t kIdleWaitMs = 4;

  bool update_texture(const RgbImage& image);
  static int watch_window(void* self, SDL_Event* event);

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* picture_ = nullptr;  // the emulated screen at its own size
  SDL_Texture* scaled_ = nullptr;   // the same at a whole multiple
  int picture_width_ = 0, picture_height_ = 0;
  int scaled_width_ = 0, scaled_height_ = 0;
  RgbImage shown_;              // the image in `picture_`
  bool needs_drawing_ = true;   // the window's contents are lost or its size changed
  int drawn_w_ = 0, drawn_h_ = 0;  // the output size drawn last
  bool vsync_ = false;
  bool fullscreen_ = false;
};

}  // namespace host
