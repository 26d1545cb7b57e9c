// The window presenter: the framebuffer in a window of its own through SDL2,
// scaled by the largest whole factor the window's size allows, with the keys
// turned into DOS key codes and the mouse into mode pixels. Compiled without
// SDL2 it never opens.
#pragma once

#include <memory>

#include "platform/graphics/presenter.h"

namespace kestrova {

// True when a display named by DISPLAY or WAYLAND_DISPLAY answers (an X
// server or a Wayland compositor, within a fraction of a second) and this
// build has the window presenter.
bool displayReachable();
// nullptr when the window cannot open (no display answers, no SDL2 in this build).
std::unique_ptr<Presenter> openWindowPresenter(Framebuffer& framebuffer);

// Turns an SDL key press (its SDL_Keycode and SDL_Keymod) into a DOS key
// code; 0 for the keys whose character comes as typed text instead (letters,
// digits, signs) and for keys that stand for nothing. Exposed for tests.
int dosKeyForSdl(int keycode, int modifiers);

}  // namespace kestrova
