#include "host/display.h"

#include <algorithm>

namespace host {

Display::~Display() {
  if (window_) SDL_DelEventWatch(&Display::watch_window, this);
  if (scaled_) SDL_DestroyTexture(scaled_);
  if (picture_) SDL_DestroyTexture(picture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
}

bool Display::open(const char* title, int scale, bool fullscreen, std::string& error) {
  // Never larger than the screen's usable area at start: the largest whole
  // scale that fits, at least 1.
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0)
    scale = std::max(1, std::min({scale, usable.w / 320, usable.h / 240}));
  // SDL's software renderer, when asked for (SDL_RENDER_DRIVER=software),
  // draws into the window's own framebuffer rather than presenting it through
  // a second, GL texture, which without a GPU is drawn again in software
  // (SDL_FRAMEBUFFER_ACCELERATION in the environment still decides).
  const char* driver = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
  if (driver && SDL_strcasecmp(driver, "software") == 0)
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
  std::uint32_t flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window_ = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 320 * scale, 240 * scale, flags);
  if (!window_) {
    error = std::string("cannot open a window: ") + SDL_GetError();
    return false;
  }
  fullscreen_ = fullscreen;
  if (fullscreen) SDL_ShowCursor(SDL_DISABLE);
  SDL_SetWindowMinimumSize(window_, 320, 240);
  renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC | SDL_RENDERER_TARGETTEXTURE);
  if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_TARGETTEXTURE);
  if (!renderer_) {
    error = std::string("cannot draw in the window: ") + SDL_GetError();
    return false;
  }
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer_, &info) == 0) vsync_ = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
  SDL_AddEventWatch(&Display::watch_window, this);
  return true;
}

// The window's contents are lost or changed in size: the next pass draws.
int Display::watch_window(void* self, SDL_Event* event) {
  if (event->type == SDL_WINDOWEVENT) {
    switch (event->window.event) {
      case SDL_WINDOWEVENT_EXPOSED:
      case SDL_WINDOWEVENT_SHOWN:
      case SDL_WINDOWEVENT_RESTORED:
      case SDL_WINDOWEVENT_SIZE_CHANGED:
      case SDL_WINDOWEVENT_RESIZED:
        static_cast<Display*>(self)->needs_drawing_ = true;
        break;
      default:
        break;
    }
  }
  return 0;
}

void Display::toggle_fullscreen() {
  fullscreen_ = !fullscreen_;
  needs_drawing_ = true;
  SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  SDL_ShowCursor(fullscreen_ ? SDL_DISABLE : SDL_ENABLE);
}

bool Display::update_texture(const RgbImage& image) {
  if (!picture_ || picture_width_ != image.width || picture_height_ != image.height) {
    if (picture_) SDL_DestroyTexture(picture_);
    picture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING, image.width,
                                 image.height);
    if (!picture_) return false;
    SDL_SetTextureScaleMode(picture_, SDL_ScaleModeNearest);
    picture_width_ = image.width;
    picture_height_ = image.height;
  }
  SDL_UpdateTexture(picture_, nullptr, image.rgb.data(), image.width * 3);
  return true;
}

void Display::present(const RgbImage& image, bool image_changed) {
  std::uint32_t started = SDL_GetTicks();
  // A retrace that shows what is on screen already costs no drawing.
  if (image_changed && picture_ && image == shown_) image_changed = false;
  int out_w = 0, out_h = 0;
  SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
  if (!image_changed && !needs_drawing_ && out_w == drawn_w_ && out_h == drawn_h_) {
    // Nothing to draw: wait a little for the next retrace or event instead.
    SDL_Delay(kIdleWaitMs);
    return;
  }
  needs_drawing_ = false;
  drawn_w_ = out_w;
  drawn_h_ = out_h;
  bool have_picture = image.width > 0 && (!image_changed || update_texture(image)) && picture_;
  if (image_changed && have_picture) shown_ = image;

  // The largest 4:3 area that fits, centred.
  int w = std::min(out_w, out_h * 4 / 3);
  int h = w * 3 / 4;
  SDL_Rect dest{(out_w - w) / 2, (out_h - h) / 2, w, h};

  SDL_SetRenderTarget(renderer_, nullptr);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  if (have_picture && w > 0 && h > 0) {
    if (w % picture_width_ == 0 && h % picture_height_ == 0) {
      SDL_RenderCopy(renderer_, picture_, nullptr, &dest);
    } else {
      // Blocks at the next whole multiple at least as large as the area,
      // then reduced smoothly: sharp pixels of even width.
      int k = std::max((w + picture_width_ - 1) / picture_width_, (h + picture_height_ - 1) / picture_height_);
      int sw = picture_width_ * k, sh = picture_height_ * k;
      if (!scaled_ || scaled_width_ != sw || scaled_height_ != sh) {
        if (scaled_) SDL_DestroyTexture(scaled_);
        scaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET, sw, sh);
        if (scaled_) SDL_SetTextureScaleMode(scaled_, SDL_ScaleModeLinear);
        scaled_width_ = sw;
        scaled_height_ = sh;
      }
      if (scaled_ && SDL_SetRenderTarget(renderer_, scaled_) == 0) {
        SDL_RenderCopy(renderer_, picture_, nullptr, nullptr);
        SDL_SetRenderTarget(renderer_, nullptr);
        SDL_RenderCopy(renderer_, scaled_, nullptr, &dest);
      } else {
        SDL_SetRenderTarget(renderer_, nullptr);
        SDL_RenderCopy(renderer_, picture_, nullptr, &dest);
      }
    }
  }
  SDL_RenderPresent(renderer_);
  // Without vsync, about one refresh of a 60 Hz display per pass.
  if (!vsync_) {
    std::uint32_t spent = SDL_GetTicks() - started;
    if (spent < 16) SDL_Delay(16 - spent);
  }
}

}  // namespace host
