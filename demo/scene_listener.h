#pragma once
// What the scene script does, told as it does it: for the tools that run the
// script itself, on a machine of their own, to learn when the show's scenes
// come from a module's sync values alone. The program runs with no listener.
#include <cstdint>

namespace demo {

class SceneListener {
 public:
  virtual ~SceneListener() = default;
  // A wait for the sync value `value` begins (with `or_more`, for one at
  // least as high).
  virtual void waiting(std::uint8_t value, bool or_more) = 0;
  // A picture decoded into the picture buffer; with `with_palette` its
  // palette is the one the script holds from now on.
  virtual void loaded(const char* file, bool with_palette) = 0;
  // A step puts the picture buffer on the screen in the palette held.
  virtual void shown() = 0;
  // A picture loop draws the picture buffer (once a retrace).
  virtual void drawn() = 0;
  // A fade of the palette on the screen begins.
  virtual void fading(bool in) = 0;
  // The screen is cleared for the red flash (its fade-out follows).
  virtual void flashed() = 0;
  // The last fade-out begins; the closing follows it.
  virtual void closing() = 0;
  // The scenes are over: the music stops.
  virtual void stopped() = 0;
};

// The listener the scene script tells, or none (null, as the program runs).
void set_scene_listener(SceneListener* listener);

}  // namespace demo
