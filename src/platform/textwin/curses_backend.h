// The curses backend: the 80x25 screen on a real terminal through ncursesw,
// with 16 colours, code page 437 shown as Unicode, the xterm mouse and keypad
// keys turned into DOS key codes.
#pragma once

#include <memory>

#include "platform/textwin/screen_backend.h"

namespace kestrova {

// Starts curses on standard input and output; nullptr when they are not both
// terminals or curses cannot start on TERM. The terminal is put back when the
// backend is destroyed, and by the break handler (Ctrl-C) in between.
std::unique_ptr<ScreenBackend> startCursesBackend();

// Whether the text screen would take the terminal named by TERM: set, not
// "dumb", described in the terminal database, with cursor addressing. The
// graphics in the terminal ask it too, so that a terminal the screens refuse
// gets no escape sequences from them either. Looked up once for each TERM.
bool terminalTypeUsable();

}  // namespace kestrova
