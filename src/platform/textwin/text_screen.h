// The virtual 80x25 text screen: the cells on show, the text cursor, and the
// backend that presents them. Everything drawn lands here; refreshScreen hands
// the backend only the cells that changed since the last refresh.
#pragma once

#include <string>

#include "platform/textwin/screen_backend.h"

namespace kestrova {

enum class ScreenMode { kHeadless, kCurses };

// Starts the screen: curses when standard input and output are terminals and
// curses initialises, else headless (which draws nothing). Clears the cells.
ScreenMode startTextScreen();
// Starts the headless screen whatever the terminal (unit tests): blank cells,
// empty key script, cursor hidden, no windows left from an earlier start.
void startHeadlessScreen();
// Starts the screen on a backend the caller owns and keeps alive until the
// next start or end (tests that watch what is painted); screenMode() then
// says kHeadless.
void startTextScreenOn(ScreenBackend& backend);
// Gives the terminal back (curses ends) and falls back to headless. Safe to
// call when nothing was started.
void endTextScreen();
ScreenMode screenMode();
// True when a terminal shows the screen and a user can answer (curses).
bool screenShown();
ScreenBackend& screenBackend();

// Cell access in screen coordinates; outside 0..24 x 0..79 writes are ignored
// and reads give a blank cell in attribute 7.
void setCell(int row, int col, Cell cell);
Cell cellAt(int row, int col);
// The 80 characters of a screen row (code page 437 bytes); "" for a bad row.
std::string screenRowText(int row);
int screenAttribute(int row, int col);  // -1 outside the screen

void setCursorPosition(int row, int col);
void setCursorVisible(bool visible);
bool cursorVisible();
int cursorRow();
int cursorColumn();

// Sends the changed cells and the cursor to the backend.
void refreshScreen();
// Like refreshScreen, but at most every few hundredths of a second: for loops
// that poll the keyboard while they update counters.
void refreshScreenSoon();
// Sends every cell again on the next refresh (the terminal was drawn over).
void invalidateScreen();
// While the graphics presenter owns the terminal: cells are kept but not
// painted; resume repaints everything.
void suspendTextScreen();
void resumeTextScreen();
bool textScreenSuspended();

// Sounds the bell: BEL on the terminal; counted by the headless backend.
void soundBell();

}  // namespace kestrova
