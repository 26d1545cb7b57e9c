// The headless backend: it shows nothing and takes its keys from a script.
// Unit tests script keys and mouse clicks and read the cells back through
// text_screen.h; runs without a terminal use it with an empty script.
#pragma once

#include <cstddef>
#include <initializer_list>

#include "platform/textwin/screen_backend.h"

namespace kestrova {

// Keys typed while the program waits: read in order, kept by flushKeys.
void scriptKeys(std::initializer_list<int> keys);
// Keys typed before the next wait for input: read in order unless flushKeys
// comes first, which discards them.
void scriptTypeAhead(std::initializer_list<int> keys);
// A mouse button pressed and released over a screen cell.
void scriptClick(int row, int column, MouseButton button = MouseButton::kLeft);
// A single mouse event (press or release) over a screen cell.
void scriptMouse(InputKind kind, int row, int column, MouseButton button = MouseButton::kLeft);
void clearScript();
std::size_t scriptLength();  // events not read yet
int bellCount();             // bells sounded since the headless screen started

// The one headless backend (also what runs without a terminal).
ScreenBackend& headlessBackend();
void resetHeadlessBackend();  // empty script, bell count 0

}  // namespace kestrova
