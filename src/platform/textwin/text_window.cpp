#include "platform/textwin/text_window.h"

#include <cstring>
#include <vector>

#include "platform/textwin/text_screen.h"

namespace kestrova {

namespace {

struct Window {
  WindowId id;
  int top, left, bottom, right;  // screen rectangle, frame included
  int inset;                     // 1 with a frame, 0 without
  uint8_t frameAttr, textAttr;
  std::vector<Cell> cells;  // the whole rectangle, row by row
  int cursorRow = 0, cursorColumn = 0;

  int width() const { return right - left + 1; }
  int height() const { return bottom - top + 1; }
  int innerRows() const { return height() - 2 * inset; }
  int innerColumns() const { return width() - 2 * inset; }
  bool contains(int row, int col) const {
    return row >= top && row <= bottom && col >= left && col <= right;
  }
};

std::vector<Window> stack;  // bottom first; the last one is the active window
Cell desktop[kScreenRows][kScreenColumns];
WindowId nextId = 1;
InputWindowMark inputMark;

uint8_t attrOf(int attr, uint8_t fallback) {
  return attr < 0 ? fallback : static_cast<uint8_t>(attr & 0xFF);
}

int indexOf(WindowId id) {
  for (size_t i = 0; i < stack.size(); ++i)
    if (stack[i].id == id) return static_cast<int>(i);
  return -1;
}

Window* find(WindowId id) {
  int i = indexOf(id);
  return i < 0 ? nullptr : &stack[i];
}

// What the screen shows at a cell: the topmost window there, else the desktop.
Cell composed(int row, int col) {
  for (size_t i = stack.size(); i-- > 0;) {
    const Window& w = stack[i];
    if (w.contains(row, col)) return w.cells[(row - w.top) * w.width() + (col - w.left)];
  }
  return desktop[row][col];
}

void recompose(int top, int left, int bottom, int right) {
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) setCell(r, c, composed(r, c));
}

// The screen's text cursor follows the active window's cursor.
void syncCursor() {
  if (stack.empty()) {
    setCursorPosition(0, 0);
    return;
  }
  const Window& w = stack.back();
  int row = w.cursorRow, col = w.cursorColumn;
  if (row >= w.innerRows()) row = w.innerRows() - 1;
  if (col >= w.innerColumns()) col = w.innerColumns() - 1;
  if (row < 0) row = 0;
  if (col < 0) col = 0;
  setCursorPosition(w.top + w.inset + row, w.left + w.inset + col);
}

// Stores a cell of a window (window coordinates, frame included) and shows it
// unless a window above covers it.
void put(Window& w, int row, int col, Cell cell) {
  if (row < 0 || row >= w.height() || col < 0 || col >= w.width()) return;
  w.cells[row * w.width() + col] = cell;
  int sr = w.top + row, sc = w.left + col;
  for (size_t i = stack.size(); i-- > 0;) {
    if (stack[i].id == w.id) break;
    if (stack[i].contains(sr, sc)) return;
  }
  setCell(sr, sc, cell);
}

void putInner(Window& w, int row, int col, uint8_t ch, uint8_t attr) {
  if (row < 0 || row >= w.innerRows() || col < 0 || col >= w.innerColumns()) return;
  put(w, row + w.inset, col + w.inset, Cell{ch, attr});
}

bool isFrameCell(const Window& w, int row, int col) {
  if (w.inset == 0 || row < 0 || row >= w.height() || col < 0 || col >= w.width()) return false;
  return row == 0 || row == w.height() - 1 || col == 0 || col == w.width() - 1;
}

void drawFrame(Window& w, Frame frame) {
  if (frame == Frame::kNone) return;
  const bool dbl = frame == Frame::kDouble;
  const uint8_t h = dbl ? 205 : 196, v = dbl ? 186 : 179;
  const uint8_t tl = dbl ? 201 : 218, tr = dbl ? 187 : 191;
  const uint8_t bl = dbl ? 200 : 192, br = dbl ? 188 : 217;
  const int W = w.width(), H = w.height();
  for (int c = 1; c < W - 1; ++c) {
    put(w, 0, c, {h, w.frameAttr});
    put(w, H - 1, c, {h, w.frameAttr});
  }
  for (int r = 1; r < H - 1; ++r) {
    put(w, r, 0, {v, w.frameAttr});
    put(w, r, W - 1, {v, w.frameAttr});
  }
  put(w, 0, 0, {tl, w.frameAttr});
  put(w, 0, W - 1, {tr, w.frameAttr});
  put(w, H - 1, 0, {bl, w.frameAttr});
  put(w, H - 1, W - 1, {br, w.frameAttr});
}

void frameText(Window& w, int row, int column, const char* text, int attr) {
  if (text == nullptr || w.inset == 0) return;
  const uint8_t a = attrOf(attr, w.frameAttr);
  for (int i = 0; text[i] != '\0'; ++i) {
    int col = column + i;
    if (col >= w.width() - 1) break;
    if (col >= 1) put(w, row, col, {static_cast<uint8_t>(text[i]), a});
  }
}

}  // namespace

void resetWindowStack() {
  stack.clear();
  inputMark = InputWindowMark{};
  for (auto& row : desktop)
    for (Cell& c : row) c = Cell{};
}

WindowId openWindow(int top, int left, int bottom, int right, Frame frame, int frameAttr,
                    int textAttr) {
  if (top < 0 || left < 0 || bottom >= kScreenRows || right >= kScreenColumns) return kNoWindow;
  const int inset = frame == Frame::kNone ? 0 : 1;
  if (bottom < top || right < left) return kNoWindow;
  if (bottom - top + 1 < 2 * inset || right - left + 1 < 2 * inset) return kNoWindow;
  if (static_cast<int>(stack.size()) >= kMaxWindows) return kNoWindow;
  Window w;
  w.id = nextId++;
  if (nextId <= 0) nextId = 1;
  w.top = top;
  w.left = left;
  w.bottom = bottom;
  w.right = right;
  w.inset = inset;
  w.frameAttr = attrOf(frameAttr, 7);
  w.textAttr = attrOf(textAttr, 7);
  w.cells.assign(static_cast<size_t>(w.width() * w.height()), Cell{' ', w.textAttr});
  stack.push_back(std::move(w));
  Window& nw = stack.back();
  recompose(top, left, bottom, right);
  drawFrame(nw, frame);
  syncCursor();
  return nw.id;
}

namespace {
ColourSource colourSource = nullptr;
}  // namespace

void setColourSource(ColourSource source) { colourSource = source; }

ColourScheme colourScheme() { return colourSource ? colourSource() : ColourScheme{}; }

WindowId openWindow(int top, int left, int bottom, int right) {
  const ColourScheme scheme = colourScheme();
  return openWindow(top, left, bottom, right, Frame::kSingle, scheme.frame, scheme.text);
}

void closeWindow(WindowId window) {
  int i = indexOf(window);
  if (i < 0) return;
  Window gone = std::move(stack[i]);
  stack.erase(stack.begin() + i);
  recompose(gone.top, gone.left, gone.bottom, gone.right);
  syncCursor();
}

void closeAllWindows() {
  while (!stack.empty()) closeWindow(stack.back().id);
}

void raiseWindow(WindowId window) {
  int i = indexOf(window);
  if (i < 0) return;
  if (i + 1 != static_cast<int>(stack.size())) {
    Window w = std::move(stack[i]);
    stack.erase(stack.begin() + i);
    stack.push_back(std::move(w));
    const Window& top = stack.back();
    recompose(top.top, top.left, top.bottom, top.right);
  }
  syncCursor();
}

bool windowOpen(WindowId window) { return window != kNoWindow && indexOf(window) >= 0; }
WindowId activeWindow() { return stack.empty() ? kNoWindow : stack.back().id; }

InputWindowMark markInputWindow(WindowId window) {
  const InputWindowMark previous = inputMark;
  inputMark = {window, nextId};
  return previous;
}

void restoreInputWindow(InputWindowMark previous) { inputMark = previous; }

WindowId inputWindow() {
  const WindowId active = activeWindow();
  if (active == kNoWindow || !windowOpen(inputMark.window)) return active;
  return active >= inputMark.since ? active : inputMark.window;
}

bool windowScreenRows(WindowId window, int& top, int& bottom) {
  const Window* w = find(window);
  if (w == nullptr) return false;
  top = w->top;
  bottom = w->bottom;
  return true;
}

int windowRows(WindowId window) {
  const Window* w = find(window);
  return w ? w->innerRows() : 0;
}
int windowColumns(WindowId window) {
  const Window* w = find(window);
  return w ? w->innerColumns() : 0;
}
int windowTextAttr(WindowId window) {
  const Window* w = find(window);
  return w ? w->textAttr : 7;
}
int windowFrameAttr(WindowId window) {
  const Window* w = find(window);
  return w ? w->frameAttr : 7;
}

void setWindowTitle(WindowId window, const char* title, int attr) {
  Window* w = find(window);
  if (w == nullptr || title == nullptr) return;
  int n = static_cast<int>(std::strlen(title));
  int room = w->width() - 2;
  if (n > room) n = room;
  int col = (w->width() - n) / 2;
  if (col < 1) col = 1;
  std::string cut(title, static_cast<size_t>(n < 0 ? 0 : n));
  frameText(*w, 0, col, cut.c_str(), attr);
}

void writeFrameNote(WindowId window, bool bottom, int column, const char* text, int attr) {
  Window* w = find(window);
  if (w == nullptr) return;
  frameText(*w, bottom ? w->height() - 1 : 0, column, text, attr);
}

void writeFrameChar(WindowId window, int row, int column, uint8_t ch, int attr) {
  Window* w = find(window);
  if (w == nullptr || !isFrameCell(*w, row, column)) return;
  put(*w, row, column, {ch, attrOf(attr, w->frameAttr)});
}

void writeText(WindowId window, int row, int column, const char* text, int attr) {
  Window* w = find(window);
  if (w == nullptr || text == nullptr) return;
  const uint8_t a = attrOf(attr, w->textAttr);
  int r = row, c = column;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == '\n') {
      ++r;
      c = column;
      continue;
    }
    putInner(*w, r, c, static_cast<uint8_t>(*p), a);
    ++c;
  }
  w->cursorRow = r;
  w->cursorColumn = c;
  if (w == &stack.back()) syncCursor();
}

void writeText(WindowId window, int row, int column, const std::string& text, int attr) {
  writeText(window, row, column, text.c_str(), attr);
}

void writeCentred(WindowId window, int row, const char* text, int attr) {
  const Window* w = find(window);
  if (w == nullptr || text == nullptr) return;
  int n = static_cast<int>(std::strlen(text));
  int col = n >= w->innerColumns() ? 0 : (w->innerColumns() - n) / 2;
  writeText(window, row, col, text, attr);
}

void writeChars(WindowId window, int row, int column, uint8_t ch, int count, int attr) {
  Window* w = find(window);
  if (w == nullptr) return;
  const uint8_t a = attrOf(attr, w->textAttr);
  int end = column + (count < 0 ? 0 : count);
  if (end > w->innerColumns()) end = w->innerColumns();
  for (int c = column < 0 ? 0 : column; c < end; ++c) putInner(*w, row, c, ch, a);
}

void writeAtCursor(WindowId window, const char* text, int attr) {
  const Window* w = find(window);
  if (w == nullptr) return;
  writeText(window, w->cursorRow, w->cursorColumn, text, attr);
}

void clearWindow(WindowId window) {
  Window* w = find(window);
  if (w == nullptr) return;
  for (int r = 0; r < w->innerRows(); ++r)
    for (int c = 0; c < w->innerColumns(); ++c) putInner(*w, r, c, ' ', w->textAttr);
  w->cursorRow = w->cursorColumn = 0;
  if (w == &stack.back()) syncCursor();
}

Cell windowCell(WindowId window, int row, int column) {
  const Window* w = find(window);
  if (w == nullptr || row < 0 || row >= w->innerRows() || column < 0 ||
      column >= w->innerColumns())
    return Cell{};
  return w->cells[(row + w->inset) * w->width() + column + w->inset];
}

void setWindowCursor(WindowId window, int row, int column) {
  Window* w = find(window);
  if (w == nullptr) return;
  w->cursorRow = row;
  w->cursorColumn = column;
  if (w == &stack.back()) syncCursor();
}

int windowCursorRow(WindowId window) {
  const Window* w = find(window);
  return w ? w->cursorRow : 0;
}
int windowCursorColumn(WindowId window) {
  const Window* w = find(window);
  return w ? w->cursorColumn : 0;
}

void showCursor(bool visible) { setCursorVisible(visible); }

void clearScreen() {
  for (auto& row : desktop)
    for (Cell& c : row) c = Cell{};
  recompose(0, 0, kScreenRows - 1, kScreenColumns - 1);
}

void saveScreen(ScreenImage& image) {
  for (int r = 0; r < kScreenRows; ++r)
    for (int c = 0; c < kScreenColumns; ++c) image.cells[r][c] = cellAt(r, c);
  image.cursorRow = cursorRow();
  image.cursorColumn = cursorColumn();
  image.cursorVisible = cursorVisible();
}

void restoreScreen(const ScreenImage& image) {
  std::memcpy(desktop, image.cells, sizeof desktop);
  recompose(0, 0, kScreenRows - 1, kScreenColumns - 1);
  setCursorPosition(image.cursorRow, image.cursorColumn);
  setCursorVisible(image.cursorVisible);
  invalidateScreen();
}

bool screenToWindow(WindowId window, int screenRow, int screenColumn, int& row, int& column) {
  const Window* w = find(window);
  if (w == nullptr) return false;
  int r = screenRow - w->top - w->inset, c = screenColumn - w->left - w->inset;
  if (r < 0 || r >= w->innerRows() || c < 0 || c >= w->innerColumns()) return false;
  row = r;
  column = c;
  return true;
}

}  // namespace kestrova
