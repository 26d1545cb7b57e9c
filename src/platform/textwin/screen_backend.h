// The display backend under the text screen: it paints the cells the screen
// found changed and delivers input. Curses shows a terminal; headless shows
// nothing and plays a script of keys (unit tests, runs without a terminal).
#pragma once

#include <cstdint>

namespace kestrova {

constexpr int kScreenRows = 25;
constexpr int kScreenColumns = 80;

// One character cell: a code page 437 character and a DOS attribute (bg*16+fg).
struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 7;
  bool operator==(const Cell&) const = default;
};

enum class InputKind : uint8_t { kNone, kKey, kMousePress, kMouseRelease };
enum class MouseButton : uint8_t { kLeft, kRight, kMiddle };

// One input event: a key in DOS key codes (character code, or minus the scan
// code), or a mouse button pressed or released over a screen cell.
struct InputEvent {
  InputKind kind = InputKind::kNone;
  int key = 0;           // kKey only
  int row = 0, col = 0;  // mouse only: screen cell, 0-based
  MouseButton button = MouseButton::kLeft;
};

struct ScreenBackend {
  virtual ~ScreenBackend() = default;
  // Paints `count` cells of screen row `row` from column `col` on; they become
  // visible at the next present().
  virtual void paint(int row, int col, const Cell* cells, int count) = 0;
  // Places the text cursor and shows or hides it.
  virtual void placeCursor(int row, int col, bool visible) = 0;
  // Makes everything painted so far visible.
  virtual void present() = 0;
  // Waits up to `timeoutMs` (-1 = no limit, 0 = only look) for an input
  // event; false when none came. Never spins: a wait blocks.
  virtual bool nextEvent(InputEvent& event, int timeoutMs) = 0;
  // Throws away input that was typed before this call.
  virtual void discardInput() = 0;
  virtual void bell() = 0;
  // The screen rows of the window that takes the keys, before the cells of
  // a refresh are painted: a terminal with fewer rows than the screen shows
  // the rows around it.
  virtual void focusRows(int top, int bottom) {
    (void)top;
    (void)bottom;
  }
  // True when a terminal shows the cells (false for headless).
  virtual bool showsScreen() const = 0;
  // Stops and restarts painting while another user of the terminal (the
  // graphics presenter) owns it; resume repaints everything.
  virtual void suspend() {}
  virtual void resume() {}
};

}  // namespace kestrova
