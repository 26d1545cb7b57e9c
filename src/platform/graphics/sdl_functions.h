// SDL2 for the window presenter, loaded when a window is first wanted, so
// that runs without one (a translation, a send, the menus) do not load it
// and its many libraries at start.
#pragma once

#include <SDL.h>

namespace kestrova {

// Every function of the library the program calls. One that is not here is
// not found at link time ("undefined reference"): add it to the list, and a
// #define for it at the end.
#define KESTROVA_SDL_FUNCTIONS(X) \
  X(SDL_CreateRenderer) \
  X(SDL_CreateTexture) \
  X(SDL_CreateWindow) \
  X(SDL_DestroyRenderer) \
  X(SDL_DestroyTexture) \
  X(SDL_DestroyWindow) \
  X(SDL_FlushEvents) \
  X(SDL_GL_GetProcAddress) \
  X(SDL_GetCurrentVideoDriver) \
  X(SDL_GetDisplayUsableBounds) \
  X(SDL_GetHint) \
  X(SDL_GetKeyName) \
  X(SDL_GetMouseState) \
  X(SDL_GetRendererInfo) \
  X(SDL_GetRendererOutputSize) \
  X(SDL_GetWindowSize) \
  X(SDL_InitSubSystem) \
  X(SDL_LockTexture) \
  X(SDL_PollEvent) \
  X(SDL_PumpEvents) \
  X(SDL_QuitSubSystem) \
  X(SDL_RaiseWindow) \
  X(SDL_RenderClear) \
  X(SDL_RenderCopy) \
  X(SDL_RenderPresent) \
  X(SDL_SetHint) \
  X(SDL_SetRenderDrawColor) \
  X(SDL_SetWindowMinimumSize) \
  X(SDL_ShowCursor) \
  X(SDL_StartTextInput) \
  X(SDL_StopTextInput) \
  X(SDL_UnlockTexture) \
  X(SDL_WaitEvent) \
  X(SDL_WaitEventTimeout) \
  X(SDL_WarpMouseInWindow) \
  X(SDL_WasInit)

struct SdlFunctions {
#define KESTROVA_SLOT(name) decltype(&::name) name##_;
  KESTROVA_SDL_FUNCTIONS(KESTROVA_SLOT)
#undef KESTROVA_SLOT
};
extern SdlFunctions gSdl;

// SDL2 loaded and all its functions found (once; later calls say the same).
bool loadSdl();

}  // namespace kestrova

// The calls go through the functions found.
#define SDL_CreateRenderer ::kestrova::gSdl.SDL_CreateRenderer_
#define SDL_CreateTexture ::kestrova::gSdl.SDL_CreateTexture_
#define SDL_CreateWindow ::kestrova::gSdl.SDL_CreateWindow_
#define SDL_DestroyRenderer ::kestrova::gSdl.SDL_DestroyRenderer_
#define SDL_DestroyTexture ::kestrova::gSdl.SDL_DestroyTexture_
#define SDL_DestroyWindow ::kestrova::gSdl.SDL_DestroyWindow_
#define SDL_FlushEvents ::kestrova::gSdl.SDL_FlushEvents_
#define SDL_GL_GetProcAddress ::kestrova::gSdl.SDL_GL_GetProcAddress_
#define SDL_GetDisplayUsableBounds ::kestrova::gSdl.SDL_GetDisplayUsableBounds_
#define SDL_GetMouseState ::kestrova::gSdl.SDL_GetMouseState_
#define SDL_GetHint ::kestrova::gSdl.SDL_GetHint_
#define SDL_GetKeyName ::kestrova::gSdl.SDL_GetKeyName_
#define SDL_GetRendererInfo ::kestrova::gSdl.SDL_GetRendererInfo_
#define SDL_GetRendererOutputSize ::kestrova::gSdl.SDL_GetRendererOutputSize_
#define SDL_GetWindowSize ::kestrova::gSdl.SDL_GetWindowSize_
#define SDL_InitSubSystem ::kestrova::gSdl.SDL_InitSubSystem_
#define SDL_LockTexture ::kestrova::gSdl.SDL_LockTexture_
#define SDL_GetCurrentVideoDriver ::kestrova::gSdl.SDL_GetCurrentVideoDriver_
#define SDL_PollEvent ::kestrova::gSdl.SDL_PollEvent_
#define SDL_PumpEvents ::kestrova::gSdl.SDL_PumpEvents_
#define SDL_QuitSubSystem ::kestrova::gSdl.SDL_QuitSubSystem_
#define SDL_RaiseWindow ::kestrova::gSdl.SDL_RaiseWindow_
#define SDL_RenderClear ::kestrova::gSdl.SDL_RenderClear_
#define SDL_RenderCopy ::kestrova::gSdl.SDL_RenderCopy_
#define SDL_RenderPresent ::kestrova::gSdl.SDL_RenderPresent_
#define SDL_SetHint ::kestrova::gSdl.SDL_SetHint_
#define SDL_SetRenderDrawColor ::kestrova::gSdl.SDL_SetRenderDrawColor_
#define SDL_SetWindowMinimumSize ::kestrova::gSdl.SDL_SetWindowMinimumSize_
#define SDL_ShowCursor ::kestrova::gSdl.SDL_ShowCursor_
#define SDL_StartTextInput ::kestrova::gSdl.SDL_StartTextInput_
#define SDL_StopTextInput ::kestrova::gSdl.SDL_StopTextInput_
#define SDL_UnlockTexture ::kestrova::gSdl.SDL_UnlockTexture_
#define SDL_WaitEvent ::kestrova::gSdl.SDL_WaitEvent_
#define SDL_WaitEventTimeout ::kestrova::gSdl.SDL_WaitEventTimeout_
#define SDL_WarpMouseInWindow ::kestrova::gSdl.SDL_WarpMouseInWindow_
#define SDL_WasInit ::kestrova::gSdl.SDL_WasInit_
