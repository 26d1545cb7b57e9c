// Line input in a text window: printable characters, Backspace and the cursor
// keys edit, Enter accepts, Esc cancels. A file-name form upper-cases letters.
#pragma once

#include <string>

#include "platform/textwin/text_window.h"

namespace kestrova {

enum LineInputFlags : unsigned {
  kInputPlain = 0,
  kInputUpperCase = 1,  // typed letters become capitals; the initial text stays as given
};

// Reads up to `maxLength` characters (32..126) at inner row and column of
// `window`, starting from `text` (cut to maxLength). The field runs from the
// column to the window's right edge, or maxLength + 1 cells if fewer, and
// scrolls when the text is longer. Enter: `text` becomes the line, returns 1.
// Esc (or a window that is not open): `text` stays as it was, returns 0.
// The cursor is shown while the line is read and put back as it was.
int readLine(WindowId window, int row, int column, int maxLength, std::string& text,
             unsigned flags = kInputPlain, int attr = kWindowAttr);

}  // namespace kestrova
