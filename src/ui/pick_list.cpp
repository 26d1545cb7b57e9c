#include "ui/pick_list.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "core/settings_record.h"
#include "platform/textwin/cp437.h"
#include "platform/textwin/key_reader.h"
#include "platform/textwin/text_screen.h"

namespace kestrova {

namespace {

// A list longer than this is cut there: no list the program builds comes near.
constexpr std::size_t kMaxItems = 1 << 20;

// The first hold of a mouse button on an arrow or a page note waits this long
// before it repeats, then repeats at the shorter pace.
constexpr int kFirstRepeatMs = 400;
constexpr int kRepeatMs = 80;

int upper(int c) {
  return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
}

enum class Scroll { kRowUp, kRowDown, kPageUp, kPageDown };

struct ListState {
  std::vector<std::string> full;   // every item as cells show it (for the letter search)
  std::vector<std::string> shown;  // the same, cut to the cell width and padded
  int count = 0;
  PickLayout layout;
  int current = 0;
  int firstRow = 0;  // the list row shown on the page's first row
  PickMove onMove;
  int reported = -1;  // the item last handed to onMove
  WindowId window = kNoWindow;
  int top = 0, left = 0, bottom = 0, right = 0;  // the window on the screen, frame included
  Frame frame = Frame::kSingle;
  int frameAttr = 7, textAttr = 7, barAttr = 0x70;

  int rows() const { return layout.innerHeight; }
  int columns() const { return layout.columns; }
  int rowOf(int i) const { return i / columns(); }
  int lastRow() const { return rowOf(count - 1); }
  int maxFirstRow() const { return std::max(0, lastRow() - rows() + 1); }
  int firstVisible() const { return firstRow * columns(); }
  int lastVisible() const { return std::min(count, (firstRow + rows()) * columns()) - 1; }
  bool visible(int i) const { return i >= firstVisible() && i <= lastVisible(); }
  bool itemsAbove() const { return firstRow > 0; }
  bool itemsBelow() const { return firstRow + rows() - 1 < lastRow(); }
  int width() const { return right - left + 1; }
  int height() const { return bottom - top + 1; }
  bool framed() const { return frame != Frame::kNone; }
  bool hasNotes() const { return framed() && right - left > 10; }
  bool hasArrows() const { return framed() && mouseEnabled() && height() > 3; }
  std::vector<int> exitKeys;  // keys that close the list beside Enter and Esc
  int exitKey = 0;            // the one that did
};

// Keeps the bar on the page after the page moved under it.
void keepBarOnPage(ListState& s) {
  s.current = std::clamp(s.current, s.firstVisible(), s.lastVisible());
}

// Moves the page, when the item is not on it, so that the item's row comes
// first, or near the end so that the page ends with the last row.
void bringIntoView(ListState& s, int i) {
  if (!s.visible(i)) s.firstRow = std::min(s.rowOf(i), s.maxFirstRow());
}

void select(ListState& s, int i) {
  s.current = i;
  bringIntoView(s, i);
}

// The scrolls shared by keys and mouse; false when there was nothing to scroll.
bool scroll(ListState& s, Scroll how) {
  const int cols = s.columns();
  switch (how) {
    case Scroll::kRowUp:
      if (!s.itemsAbove()) return false;
      --s.firstRow;
      if (s.current > s.lastVisible()) s.current -= cols;
      break;
    case Scroll::kRowDown:
      if (!s.itemsBelow()) return false;
      ++s.firstRow;
      if (s.current < s.firstVisible()) s.current = std::min(s.current + cols, s.count - 1);
      break;
    case Scroll::kPageUp: {
      if (!s.itemsAbove()) return false;
      const int offset = s.current - s.firstVisible();
      s.firstRow = std::max(0, s.firstRow - s.rows());
      s.current = s.firstVisible() + offset;
      break;
    }
    case Scroll::kPageDown: {
      if (!s.itemsBelow()) return false;
      const int offset = s.current - s.firstVisible();
      s.firstRow = std::min(s.firstRow + s.rows(), s.maxFirstRow());
      s.current = s.firstVisible() + offset;
      if (s.current >= s.count) s.current -= cols;
      break;
    }
  }
  keepBarOnPage(s);
  return true;
}

void moveLeft(ListState& s) {
  if (s.current == 0) return;
  --s.current;
  if (s.current < s.firstVisible()) --s.firstRow;
}

void moveRight(ListState& s) {
  if (s.current >= s.count - 1) return;
  ++s.current;
  if (s.current > s.lastVisible()) ++s.firstRow;
}

void moveUp(ListState& s) {
  if (s.rowOf(s.current) == 0) return;
  s.current -= s.columns();
  if (s.rowOf(s.current) < s.firstRow) --s.firstRow;
}

void moveDown(ListState& s) {
  const int row = s.rowOf(s.current);
  if (row >= s.lastRow()) return;
  const int target = s.current + s.columns();
  if (row + 1 > s.firstRow + s.rows() - 1) {
    ++s.firstRow;
    if (target < s.count) s.current = target;
    keepBarOnPage(s);
  } else if (target < s.count) {
    s.current = target;
  }
}

// The next item after the current one whose first character is `key`,
// ignoring case, searching on from the top; -1 when none.
int findByLetter(const ListState& s, int key) {
  for (int k = 1; k <= s.count; ++k) {
    const int i = (s.current + k) % s.count;
    const std::string& text = s.full[static_cast<std::size_t>(i)];
    if (!text.empty() && upper(static_cast<unsigned char>(text[0])) == upper(key)) return i;
  }
  return -1;
}

uint8_t horizontalLine(Frame f) {
  return f == Frame::kDouble ? 205 : 196;
}
uint8_t verticalLine(Frame f) {
  return f == Frame::kDouble ? 186 : 179;
}

// Window columns of the page notes on the bottom frame.
int noteColumn(const ListState& s) {
  return s.width() - 1 - 10;
}
int pgDnColumn(const ListState& s) {
  return s.width() - 1 - 5;
}

void drawFrameMarks(const ListState& s) {
  const int bold = settings.boldTextColor & 0xFF;
  if (s.hasNotes()) {
    const int start = noteColumn(s);
    for (int c = start; c < s.width() - 1; ++c)
      writeFrameChar(s.window, s.height() - 1, c, horizontalLine(s.frame), s.frameAttr);
    if (s.itemsAbove() && s.itemsBelow())
      writeFrameNote(s.window, true, start, "PgUp/PgDn", bold);
    else if (s.itemsAbove())
      writeFrameNote(s.window, true, start, "PgUp", bold);
    else if (s.itemsBelow())
      writeFrameNote(s.window, true, pgDnColumn(s), "PgDn", bold);
  }
  if (s.hasArrows()) {
    const int edge = s.width() - 1;
    const uint8_t line = verticalLine(s.frame);
    if (s.itemsAbove())
      writeFrameChar(s.window, 1, edge, 24, bold);
    else
      writeFrameChar(s.window, 1, edge, line, s.frameAttr);
    if (s.itemsBelow())
      writeFrameChar(s.window, s.height() - 2, edge, 25, bold);
    else
      writeFrameChar(s.window, s.height() - 2, edge, line, s.frameAttr);
  }
}

void draw(const ListState& s) {
  const PickLayout& l = s.layout;
  for (int r = 0; r < s.rows(); ++r) {
    writeChars(s.window, r, 0, ' ', l.innerWidth, s.textAttr);
    for (int c = 0; c < s.columns(); ++c) {
      const int i = (s.firstRow + r) * s.columns() + c;
      if (i >= s.count) break;
      writeText(s.window, r, pickCellColumn(l, c), s.shown[static_cast<std::size_t>(i)],
                i == s.current ? s.barAttr : s.textAttr);
    }
  }
  drawFrameMarks(s);
}

void reportMove(ListState& s) {
  if (s.onMove && s.current != s.reported) {
    s.reported = s.current;
    s.onMove(s.current);
  }
}

// The item under a screen cell, or -1.
int itemAt(const ListState& s, int screenRow, int screenColumn) {
  int row = 0, col = 0;
  if (!screenToWindow(s.window, screenRow, screenColumn, row, col)) return -1;
  for (int c = 0; c < s.columns(); ++c) {
    const int start = pickCellColumn(s.layout, c);
    if (col < start || col >= start + s.layout.cellWidth) continue;
    const int i = (s.firstRow + row) * s.columns() + c;
    return i < s.count ? i : -1;
  }
  return -1;
}

// The scroll that a left press on a frame mark asks for; false when the press
// hit none that is shown.
bool markAt(const ListState& s, int screenRow, int screenColumn, Scroll& how) {
  const int row = screenRow - s.top, col = screenColumn - s.left;
  if (s.hasArrows() && col == s.width() - 1) {
    if (row == 1 && s.itemsAbove()) return how = Scroll::kRowUp, true;
    if (row == s.height() - 2 && s.itemsBelow()) return how = Scroll::kRowDown, true;
  }
  if (s.hasNotes() && row == s.height() - 1) {
    const int pgUp = noteColumn(s), pgDn = pgDnColumn(s);
    if (s.itemsAbove() && col >= pgUp && col < pgUp + 4) return how = Scroll::kPageUp, true;
    if (s.itemsBelow() && col >= pgDn && col < pgDn + 4) return how = Scroll::kPageDown, true;
  }
  return false;
}

// Scrolls again and again while the left button stays down on a mark. True
// with `next` set when some other event than the button's release ended it.
bool repeatWhileHeld(ListState& s, Scroll how, InputEvent& next) {
  int wait = kFirstRepeatMs;
  for (;;) {
    if (!readInput(next, wait)) {
      // Nothing came in time: the button is still held.
      wait = scroll(s, how) ? kRepeatMs : -1;
      draw(s);
      reportMove(s);
      continue;
    }
    if (next.kind == InputKind::kMouseRelease && next.button == MouseButton::kLeft) return false;
    return true;
  }
}

int runList(ListState& s) {
  InputEvent ev;
  bool pending = false;  // `ev` already holds the next event
  int pressed = -1;      // the item a left press went down on
  for (;;) {
    draw(s);
    reportMove(s);
    if (!pending && !readInput(ev, -1)) {
      // Input has gone (the terminal closed): back out as Esc does.
      ev = InputEvent{};
      ev.kind = InputKind::kKey;
      ev.key = kKeyEsc;
    }
    pending = false;
    if (ev.kind == InputKind::kMousePress) {
      if (ev.button == MouseButton::kRight) return -1;
      if (ev.button != MouseButton::kLeft) continue;
      Scroll how;
      if (markAt(s, ev.row, ev.col, how)) {
        pressed = -1;
        scroll(s, how);
        draw(s);
        reportMove(s);
        pending = repeatWhileHeld(s, how, ev);
        continue;
      }
      pressed = itemAt(s, ev.row, ev.col);
      if (pressed >= 0) s.current = pressed;
      continue;
    }
    if (ev.kind == InputKind::kMouseRelease) {
      if (ev.button == MouseButton::kLeft && pressed >= 0 && itemAt(s, ev.row, ev.col) == pressed)
        return pressed;
      pressed = -1;
      continue;
    }
    if (ev.kind != InputKind::kKey) continue;
    if (std::find(s.exitKeys.begin(), s.exitKeys.end(), ev.key) != s.exitKeys.end()) {
      s.exitKey = ev.key;
      return -1;
    }
    switch (ev.key) {
      case kKeyEnter:
        return s.current;
      case kKeyEsc:
        return -1;
      case kKeyLeft:
        moveLeft(s);
        break;
      case kKeyRight:
        moveRight(s);
        break;
      case kKeyUp:
        moveUp(s);
        break;
      case kKeyDown:
        moveDown(s);
        break;
      case kKeyHome:
        select(s, 0);
        break;
      case kKeyEnd:
        select(s, s.count - 1);
        break;
      case kKeyPgUp:
        scroll(s, Scroll::kPageUp);
        break;
      case kKeyPgDn:
        scroll(s, Scroll::kPageDown);
        break;
      default:
        if (ev.key >= 32 && ev.key <= 255) {
          const int i = findByLetter(s, ev.key);
          if (i >= 0) select(s, i);
        }
        break;
    }
  }
}

}  // namespace

PickLayout pickLayout(int innerWidth, int innerHeight, int longest) {
  PickLayout l;
  l.innerWidth = std::max(0, innerWidth);
  l.innerHeight = std::max(0, innerHeight);
  l.cellWidth = std::clamp(longest, 0, l.innerWidth);
  l.columns = std::max(1, (l.innerWidth - 2) / (l.cellWidth + 2));
  const int leftover = l.innerWidth - l.columns * l.cellWidth;
  l.gap = leftover / (l.columns + 1);
  l.margin = (leftover % (l.columns + 1)) / 2;
  l.pageSize = l.columns * l.innerHeight;
  return l;
}

int pickCellColumn(const PickLayout& layout, int cell) {
  return cell * layout.cellWidth + (cell + 1) * layout.gap + layout.margin;
}

std::string cutToWidth(std::string_view text, int width) {
  if (width <= 0) return "";
  const std::size_t w = static_cast<std::size_t>(width);
  if (text.size() <= w) return std::string(text);
  if (w < 4) return std::string(text.substr(0, w - 1)) + "~";
  const std::size_t tail = (w - 1) / 2, head = w - 1 - tail;
  return std::string(text.substr(0, head)) + "~" + std::string(text.substr(text.size() - tail));
}

std::string cellText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      out.push_back(b < 32 || b == 127 ? '?' : static_cast<char>(b));
      ++i;
      continue;
    }
    // A UTF-8 sequence: its length from the lead byte, then its continuation bytes.
    std::size_t length = b >= 0xF0 && b < 0xF5 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 0;
    if (b >= 0xF5) length = 0;
    char32_t code = length == 4 ? (b & 0x07u) : length == 3 ? (b & 0x0Fu) : (b & 0x1Fu);
    bool good = length != 0 && i + length <= text.size();
    for (std::size_t k = 1; good && k < length; ++k) {
      const unsigned char c = static_cast<unsigned char>(text[i + k]);
      if ((c & 0xC0) != 0x80) good = false;
      code = (code << 6) | (c & 0x3Fu);
    }
    // Overlong forms and surrogates are not characters.
    if (good && ((length == 3 && code < 0x800) || (length == 4 && code < 0x10000) ||
                 (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF))
      good = false;
    if (!good) {
      out.push_back('?');
      ++i;
      continue;
    }
    const int ch = unicodeToCp437(code);
    // Bytes below 32 are glyphs on the screen but '\n' among them would break a line.
    out.push_back(ch >= 128 ? static_cast<char>(ch) : '?');
    i += length;
  }
  return out;
}

namespace {

int runPickList(ListState& s, const PickWindow& where, const std::vector<std::string>& items,
                int initial, const PickDecoration& decorate, int* status, const PickMove& onMove) {
  if (status != nullptr) *status = kPickNotShown;
  s.count = static_cast<int>(std::min(items.size(), kMaxItems));
  if (s.count == 0) return -1;
  int longest = 0;
  s.full.reserve(static_cast<std::size_t>(s.count));
  for (int i = 0; i < s.count; ++i) {
    s.full.push_back(cellText(items[static_cast<std::size_t>(i)]));
    longest =
        std::max(longest, static_cast<int>(std::min<std::size_t>(s.full.back().size(), 4096)));
  }

  const int inset = where.frame == Frame::kNone ? 0 : 1;
  s.top = where.top;
  s.left = where.left;
  s.bottom = where.bottom;
  s.right = where.right;
  if (s.right == -1) s.right = std::min(kScreenColumns - 1, s.left + longest + 2 + 2 * inset - 1);
  s.frame = where.frame;
  s.frameAttr = where.frameAttr & 0xFF;
  s.textAttr = where.textAttr & 0xFF;
  s.barAttr = where.barAttr & 0xFF;
  s.layout =
      pickLayout(s.right - s.left + 1 - 2 * inset, s.bottom - s.top + 1 - 2 * inset, longest);
  if (s.layout.innerWidth < 1 || s.layout.innerHeight < 1) return -1;
  s.window = openWindow(s.top, s.left, s.bottom, s.right, s.frame, s.frameAttr, s.textAttr);
  if (s.window == kNoWindow) return -1;

  s.shown.reserve(s.full.size());
  for (const std::string& text : s.full) {
    std::string cell = cutToWidth(text, s.layout.cellWidth);
    cell.resize(static_cast<std::size_t>(s.layout.cellWidth), ' ');
    s.shown.push_back(std::move(cell));
  }

  if (decorate) decorate(s.window);
  s.onMove = onMove;
  select(s, initial >= 0 && initial < s.count ? initial : 0);
  const int result = runList(s);
  closeWindow(s.window);
  if (status != nullptr)
    *status = result >= 0 ? kPickChosen : s.exitKey != 0 ? kPickExitKey : kPickEscape;
  return result;
}

}  // namespace

int pickList(const PickWindow& where, const std::vector<std::string>& items, int initial,
             const PickDecoration& decorate, int* status, const PickMove& onMove) {
  ListState s;
  return runPickList(s, where, items, initial, decorate, status, onMove);
}

int pickListOrKey(const PickWindow& where, const std::vector<std::string>& items, int initial,
                  const PickDecoration& decorate, const std::vector<int>& exitKeys, int& key,
                  int* status) {
  ListState s;
  s.exitKeys = exitKeys;
  const int result = runPickList(s, where, items, initial, decorate, status, {});
  key = s.exitKey;
  return result;
}

}  // namespace kestrova
