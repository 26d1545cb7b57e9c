// Windows on the 80x25 text screen: framed rectangles that keep their own
// cells and stand in a stack, so that closing one shows again what lay under
// it. The top window is the active one. Also clearing and saving the screen.
#pragma once

#include <string>

#include "platform/textwin/screen_backend.h"

namespace kestrova {

using WindowId = int;
constexpr WindowId kNoWindow = 0;
constexpr int kMaxWindows = 48;
// An attribute argument of -1 means the window's own attribute (text or frame).
constexpr int kWindowAttr = -1;

enum class Frame : uint8_t { kNone, kSingle, kDouble };

// Opens a window on screen rows top..bottom and columns left..right
// (inclusive), frame drawn in frameAttr, inside cleared in textAttr; it becomes
// the active window. kNoWindow when the rectangle is not on the screen, is
// too small for its frame, or too many windows are open.
WindowId openWindow(int top, int left, int bottom, int right, Frame frame, int frameAttr,
                    int textAttr);
// The kit's colours. The kit knows nothing of the program's settings: the
// program hands it a source of its current colours at start-up, and every
// window and menu opened afterwards asks the source when it is drawn.
struct ColourScheme {
  int frame = 5;     // the usual window's frame
  int text = 3;      // the usual window's inside and a menu's items
  int hotKey = 11;   // a menu item's hot-key letter
  int bar = 0x30;    // the selection bar
  int disabled = 1;  // an item the bar skips
};
using ColourSource = ColourScheme (*)();
// Installs the source (nullptr = the kit's own defaults above).
void setColourSource(ColourSource source);
ColourScheme colourScheme();

// The usual window: single frame in the scheme's frame colour, inside in its
// text colour, taken from the colour source now.
WindowId openWindow(int top, int left, int bottom, int right);
// Closes any open window and shows what it covered; unknown ids are ignored.
void closeWindow(WindowId window);
void closeAllWindows();
// Brings an open window to the front; it becomes the active window.
void raiseWindow(WindowId window);
bool windowOpen(WindowId window);
WindowId activeWindow();  // kNoWindow when none is open

// The window that takes the keys, which a terminal one row short keeps whole
// on show. A menu names its window while it runs; a window opened after that
// (a dialog of one of its items) takes the keys while it is the active one.
// Without a named window it is the active window. Marking returns the mark
// it replaces, for the caller to put back.
struct InputWindowMark {
  WindowId window = kNoWindow;
  WindowId since = 0;
};
InputWindowMark markInputWindow(WindowId window);
void restoreInputWindow(InputWindowMark previous);
WindowId inputWindow();  // kNoWindow when none is open
// The screen rows of a window's rectangle, frame included; false when it is
// not open.
bool windowScreenRows(WindowId window, int& top, int& bottom);

// Size of the inside (within the frame).
int windowRows(WindowId window);
int windowColumns(WindowId window);
int windowTextAttr(WindowId window);
int windowFrameAttr(WindowId window);

// Titles and notes on the frame. `title` is centred on the top frame line;
// a note starts at `column` of the window (0 = the left corner) on the top or
// bottom frame line. Clipped to the frame between the corners.
void setWindowTitle(WindowId window, const char* title, int attr);
void writeFrameNote(WindowId window, bool bottom, int column, const char* text, int attr);
// Any frame cell, in window coordinates counted from the top left corner
// (0, 0); cells inside the frame are left alone.
void writeFrameChar(WindowId window, int row, int column, uint8_t ch, int attr = kWindowAttr);

// Text inside the window at inner row and column (0, 0 = first cell within the
// frame). Clipped to the inside, no wrapping; '\n' goes on at `column` of the
// next row. The window's cursor ends after the last character written.
void writeText(WindowId window, int row, int column, const char* text, int attr = kWindowAttr);
void writeText(WindowId window, int row, int column, const std::string& text,
               int attr = kWindowAttr);
// `text` centred on inner row `row` (a text wider than the inside starts at 0).
void writeCentred(WindowId window, int row, const char* text, int attr = kWindowAttr);
// `count` copies of one character at inner row and column.
void writeChars(WindowId window, int row, int column, uint8_t ch, int count,
                int attr = kWindowAttr);
// Writes at the window's cursor and moves it on (the echo of a yes/no answer).
void writeAtCursor(WindowId window, const char* text, int attr = kWindowAttr);
// Blanks the inside in the window's text attribute; the cursor goes to 0, 0.
void clearWindow(WindowId window);
// Reads one inside cell back (for widgets and tests); blank when outside.
Cell windowCell(WindowId window, int row, int column);

// The window's cursor (inner coordinates); the screen's text cursor stands at
// the active window's cursor.
void setWindowCursor(WindowId window, int row, int column);
int windowCursorRow(WindowId window);
int windowCursorColumn(WindowId window);
// The text cursor on or off (it starts hidden).
void showCursor(bool visible);

// The whole screen: clearing blanks what lies under all windows (attribute 7);
// open windows stay. An image holds every cell and the cursor; restoring puts
// it back under the open windows and repaints the terminal.
void clearScreen();
struct ScreenImage {
  Cell cells[kScreenRows][kScreenColumns];
  int cursorRow = 0, cursorColumn = 0;
  bool cursorVisible = false;
};
void saveScreen(ScreenImage& image);
void restoreScreen(const ScreenImage& image);

// Where a screen cell lies in a window: true with the inner row and column
// when (screenRow, screenColumn) is inside the window's frame.
bool screenToWindow(WindowId window, int screenRow, int screenColumn, int& row, int& column);

// Forgets every window and blanks what lies under them, drawing nothing: the
// screen calls it when it starts afresh.
void resetWindowStack();

}  // namespace kestrova
