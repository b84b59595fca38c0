#pragma once
// SDL's library, loaded when a window is first asked for instead of at
// start-up: a run without a window (a headless render, a help text) neither
// loads it nor the thirty or so libraries that it brings with it (the X and
// Wayland clients, the sound servers' libraries).
//
// SDL's CPU-feature header would otherwise read every x86 intrinsics header,
// which nothing here uses and which costs half a second a file to compile.
#ifndef SDL_DISABLE_IMMINTRIN_H
#define SDL_DISABLE_IMMINTRIN_H
#endif
#include <SDL.h>

#include <string>

namespace host {

// Each SDL function that the window and its sound call.
#define VREDE_SDL_FUNCTIONS(X) \
  X(SDL_AddEventWatch) \
  X(SDL_CloseAudioDevice) \
  X(SDL_CreateRenderer) \
  X(SDL_CreateTexture) \
  X(SDL_CreateWindow) \
  X(SDL_DelEventWatch) \
  X(SDL_Delay) \
  X(SDL_DestroyRenderer) \
  X(SDL_DestroyTexture) \
  X(SDL_DestroyWindow) \
  X(SDL_GetCurrentVideoDriver) \
  X(SDL_GetDisplayUsableBounds) \
  X(SDL_GetError) \
  X(SDL_GetHint) \
  X(SDL_GetRendererInfo) \
  X(SDL_GetRendererOutputSize) \
  X(SDL_GetTicks) \
  X(SDL_InitSubSystem) \
  X(SDL_OpenAudioDevice) \
  X(SDL_PauseAudioDevice) \
  X(SDL_PollEvent) \
  X(SDL_Quit) \
  X(SDL_RenderClear) \
  X(SDL_RenderCopy) \
  X(SDL_RenderPresent) \
  X(SDL_SetHint) \
  X(SDL_SetHintWithPriority) \
  X(SDL_SetRenderDrawColor) \
  X(SDL_SetRenderTarget) \
  X(SDL_SetTextureScaleMode) \
  X(SDL_SetWindowFullscreen) \
  X(SDL_SetWindowMinimumSize) \
  X(SDL_SetWindowTitle) \
  X(SDL_ShowCursor) \
  X(SDL_UpdateTexture) \
  X(SDL_strcasecmp)

// Each of them by its own name inside `host`, so that the calls read as
// SDL's; null until load_sdl has succeeded.
#define VREDE_SDL_POINTER(name) inline decltype(&::name) name = nullptr;
VREDE_SDL_FUNCTIONS(VREDE_SDL_POINTER)
#undef VREDE_SDL_POINTER

// Loads SDL the first time (later calls give the first one's answer); false,
// with a message, when it cannot.
bool load_sdl(std::string& error);
// Whether SDL has been loaded.
bool sdl_loaded();

}  // namespace host
