// Graphics start-up: opens the graphics screen in the mode the Screen Type
// setting asks for, on the presenter the environment allows, and clears it
// to the Graphics Background colour before every drawing. The one graphics
// screen of the program lives here.
#pragma once

#include "platform/graphics/framebuffer.h"
#include "platform/graphics/presenter.h"

namespace kestrova {

// Opens the graphics screen; 1 when it is open, 0 after "No supported
// graphics mode found." has been reported (nothing stays open then).
int startGraphics();

// Opens the graphics screen off screen, with no presenter: `width` x
// `height` pixels (0, 0: the Screen Type's mode size). For the PNG export.
void startOffscreenGraphics(int width = 0, int height = 0);

// Fills the whole graphics screen with the Graphics Background colour.
void clearView();

// Closes the graphics screen if it is open and gives the text screens back.
void closeGraphics();

// The graphics screen's picture (closed while the graphics are), and the
// presenter showing it (nullptr off screen or closed).
Framebuffer& graphicsScreen();
Presenter* graphicsPresenter();

}  // namespace kestrova
