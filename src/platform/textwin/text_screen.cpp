#include "platform/textwin/text_screen.h"

#include <time.h>
#include <unistd.h>

#include <memory>

#include "platform/system/tick_clock.h"
#include "platform/textwin/curses_backend.h"
#include "platform/textwin/headless_backend.h"
#include "platform/textwin/key_reader.h"
#include "platform/textwin/text_window.h"

namespace kestrova {

namespace {

Cell cells[kScreenRows][kScreenColumns];
Cell shown[kScreenRows][kScreenColumns];  // what the backend was last given
bool dirty = true;
bool repaintAll = true;
bool suspended = false;

int cursorAtRow = 0, cursorAtColumn = 0;
bool cursorOn = false;
bool cursorChanged = true;

std::unique_ptr<ScreenBackend> curses;
ScreenBackend* active = &headlessBackend();
ScreenMode mode = ScreenMode::kHeadless;

int64_t lastRefreshMs = 0;

bool onScreen(int row, int col) {
  return row >= 0 && row < kScreenRows && col >= 0 && col < kScreenColumns;
}

void blankCells() {
  for (auto& row : cells)
    for (Cell& c : row) c = Cell{};
  dirty = true;
  repaintAll = true;
}

void resetState() {
  resetWindowStack();
  resetKeyReader();
  blankCells();
  cursorAtRow = cursorAtColumn = 0;
  cursorOn = false;
  cursorChanged = true;
  suspended = false;
}

}  // namespace

ScreenMode startTextScreen() {
  endTextScreen();
  resetState();
  if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) curses = startCursesBackend();
  if (curses) {
    active = curses.get();
    mode = ScreenMode::kCurses;
  }
  refreshScreen();
  return mode;
}

void startHeadlessScreen() {
  endTextScreen();
  resetState();
  resetHeadlessBackend();
}

void startTextScreenOn(ScreenBackend& backend) {
  endTextScreen();
  resetState();
  active = &backend;
}

void endTextScreen() {
  active = &headlessBackend();
  mode = ScreenMode::kHeadless;
  curses.reset();
}

ScreenMode screenMode() { return mode; }
bool screenShown() { return active->showsScreen(); }
ScreenBackend& screenBackend() { return *active; }

void setCell(int row, int col, Cell cell) {
  if (!onScreen(row, col)) return;
  cells[row][col] = cell;
  dirty = true;
}

Cell cellAt(int row, int col) { return onScreen(row, col) ? cells[row][col] : Cell{}; }

std::string screenRowText(int row) {
  if (row < 0 || row >= kScreenRows) return "";
  std::string text(kScreenColumns, ' ');
  for (int c = 0; c < kScreenColumns; ++c) text[c] = static_cast<char>(cells[row][c].ch);
  return text;
}

int screenAttribute(int row, int col) { return onScreen(row, col) ? cells[row][col].attr : -1; }

void setCursorPosition(int row, int col) {
  if (row == cursorAtRow && col == cursorAtColumn) return;
  cursorAtRow = row;
  cursorAtColumn = col;
  cursorChanged = true;
}

void setCursorVisible(bool visible) {
  if (visible == cursorOn) return;
  cursorOn = visible;
  cursorChanged = true;
}

bool cursorVisible() { return cursorOn; }
int cursorRow() { return cursorAtRow; }
int cursorColumn() { return cursorAtColumn; }

void refreshScreen() {
  lastRefreshMs = monotonicMilliseconds();
  if (!active->showsScreen() || suspended) return;
  if (!dirty && !repaintAll && !cursorChanged) return;
  int focusTop = 0, focusBottom = 0;
  if (windowScreenRows(inputWindow(), focusTop, focusBottom))
    active->focusRows(focusTop, focusBottom);
  for (int r = 0; r < kScreenRows; ++r) {
    int c = 0;
    while (c < kScreenColumns) {
      if (!repaintAll && cells[r][c] == shown[r][c]) {
        ++c;
        continue;
      }
      int start = c;
      while (c < kScreenColumns && (repaintAll || !(cells[r][c] == shown[r][c]))) {
        shown[r][c] = cells[r][c];
        ++c;
      }
      active->paint(r, start, &cells[r][start], c - start);
    }
  }
  bool inside = onScreen(cursorAtRow, cursorAtColumn);
  active->placeCursor(inside ? cursorAtRow : 0, inside ? cursorAtColumn : 0, cursorOn && inside);
  active->present();
  dirty = repaintAll = cursorChanged = false;
}

void refreshScreenSoon() {
  // Nothing shows the cells (no terminal, or graphics on it): no clock either,
  // since the key polls of long runs come through here.
  if (!active->showsScreen() || suspended) return;
  if (!dirty && !cursorChanged) return;
  if (monotonicMilliseconds() - lastRefreshMs >= 40) refreshScreen();
}

void invalidateScreen() { repaintAll = true; }

void suspendTextScreen() {
  if (suspended) return;
  refreshScreen();
  suspended = true;
  active->suspend();
}

void resumeTextScreen() {
  if (!suspended) return;
  suspended = false;
  active->resume();
  repaintAll = true;
  refreshScreen();
}

bool textScreenSuspended() { return suspended; }

void soundBell() { active->bell(); }

}  // namespace kestrova
