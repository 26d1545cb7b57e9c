#include "platform/textwin/text_menu.h"

#include <algorithm>

#include "platform/textwin/key_reader.h"

namespace kestrova {

namespace {

struct Attrs {
  int normal, hotKey, bar, disabled;
};

MenuHelpContext helpContext;

int currentCategory() { return helpContext.current ? helpContext.current() : 0; }

void setCategory(int category) {
  if (helpContext.setCurrent) helpContext.setCurrent(category);
}

Attrs attrsOf(const Menu& m) {
  const ColourScheme scheme = colourScheme();
  auto pick = [](int given, int fromScheme) { return given >= 0 ? given : fromScheme & 0xFF; };
  return {pick(m.colours.normal, scheme.text), pick(m.colours.hotKey, scheme.hotKey),
          pick(m.colours.bar, scheme.bar), pick(m.colours.disabled, scheme.disabled)};
}

char upper(int c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c); }

int hotIndex(const MenuItem& item) {
  const int n = static_cast<int>(item.text.size());
  if (item.hotKeyIndex >= 0) return item.hotKeyIndex < n ? item.hotKeyIndex : -1;
  if (item.hotKey == 0) return -1;
  for (int i = 0; i < n; ++i)
    if (upper(static_cast<unsigned char>(item.text[i])) == upper(item.hotKey)) return i;
  return -1;
}

int widthOf(const Menu& m, const MenuItem& item) {
  return m.barWidth > 0 ? m.barWidth : static_cast<int>(item.text.size());
}

void drawItem(const Menu& m, int i, bool onBar, const Attrs& a) {
  const MenuItem& item = m.items[static_cast<size_t>(i)];
  const int base = item.disabled ? a.disabled : onBar ? a.bar : a.normal;
  const int hot = item.disabled || onBar ? -1 : hotIndex(item);
  const int width = widthOf(m, item);
  for (int k = 0; k < width; ++k) {
    uint8_t ch = k < static_cast<int>(item.text.size()) ? static_cast<uint8_t>(item.text[k]) : ' ';
    writeChars(m.window, item.row, item.column + k, ch, 1, k == hot ? a.hotKey : base);
  }
}

int count(const Menu& m) { return static_cast<int>(m.items.size()); }
bool choosable(const Menu& m, int i) { return i >= 0 && i < count(m) && !m.items[i].disabled; }

// The next choosable item from `from` in direction `step` (1 or -1), wrapping;
// `from` itself when no other is choosable.
int stepFrom(const Menu& m, int from, int step) {
  const int n = count(m);
  for (int k = 1; k <= n; ++k) {
    int i = ((from + step * k) % n + n) % n;
    if (choosable(m, i)) return i;
  }
  return from;
}

// The bar's item: `current` when it can be chosen, else the next one that
// can; -1 when none can.
int validCurrent(const Menu& m) {
  const int n = count(m);
  if (n == 0) return -1;
  int start = m.current >= 0 && m.current < n ? m.current : 0;
  for (int k = 0; k < n; ++k) {
    int i = (start + k) % n;
    if (choosable(m, i)) return i;
  }
  return -1;
}

void drawAll(const Menu& m, int barAt) {
  if (!windowOpen(m.window)) return;
  const Attrs a = attrsOf(m);
  for (int i = 0; i < count(m); ++i) drawItem(m, i, i == barAt, a);
}

int itemAt(const Menu& m, int screenRow, int screenColumn) {
  int row = 0, col = 0;
  if (!screenToWindow(m.window, screenRow, screenColumn, row, col)) return -1;
  for (int i = 0; i < count(m); ++i) {
    const MenuItem& item = m.items[i];
    if (item.row == row && col >= item.column && col < item.column + widthOf(m, item)) return i;
  }
  return -1;
}

void restCategory(const Menu& m) {
  if (choosable(m, m.current) && m.items[m.current].helpCategory > 0)
    setCategory(m.items[m.current].helpCategory);
}

// Chooses item i: true when the menu closes.
bool choose(Menu& m, int i) {
  m.current = i;
  m.closingKey = kKeyEnter;
  restCategory(m);
  if (!m.items[i].action) return true;
  // The action may rebuild the item list, so run a copy.
  const bool close = m.items[i].closeAfter;
  std::function<void()> action = m.items[i].action;
  action();
  if (close || !windowOpen(m.window)) return true;
  m.current = validCurrent(m);
  if (m.current < 0) return true;
  drawAll(m, m.current);
  restCategory(m);
  return false;
}

int run(Menu& m) {
  m.closingKey = 0;
  m.current = validCurrent(m);
  if (!windowOpen(m.window) || m.current < 0) {
    m.closingKey = kKeyEsc;
    return -1;
  }
  drawAll(m, m.current);
  restCategory(m);
  for (;;) {
    InputEvent ev;
    int key = kKeyEsc;
    if (readInput(ev, -1)) {
      if (ev.kind == InputKind::kMousePress) {
        if (ev.button == MouseButton::kRight) {
          key = kKeyEsc;
        } else if (ev.button == MouseButton::kLeft) {
          int i = itemAt(m, ev.row, ev.col);
          if (!choosable(m, i)) continue;
          if (i != m.current) drawAll(m, i);
          if (choose(m, i)) return i;
          continue;
        } else {
          continue;
        }
      } else if (ev.kind == InputKind::kKey) {
        key = ev.key;
      } else {
        continue;
      }
    }
    if (std::find(m.exitKeys.begin(), m.exitKeys.end(), key) != m.exitKeys.end() ||
        key == kKeyEsc) {
      m.closingKey = key;
      return -1;
    }
    int to = m.current;
    switch (key) {
      case kKeyEnter:
        if (choose(m, m.current)) return m.current;
        continue;
      case kKeyUp:
      case kKeyLeft:
        to = stepFrom(m, m.current, -1);
        break;
      case kKeyDown:
      case kKeyRight:
        to = stepFrom(m, m.current, 1);
        break;
      case kKeyHome:
        to = choosable(m, 0) ? 0 : stepFrom(m, 0, 1);
        break;
      case kKeyEnd:
        to = choosable(m, count(m) - 1) ? count(m) - 1 : stepFrom(m, count(m) - 1, -1);
        break;
      default:
        if (key > 32 && key < 127) {
          for (int i = 0; i < count(m); ++i) {
            if (m.items[i].hotKey != 0 && upper(m.items[i].hotKey) == upper(key) &&
                choosable(m, i)) {
              if (i != m.current) drawAll(m, i);
              if (choose(m, i)) return i;
              break;
            }
          }
        }
        continue;
    }
    if (to != m.current) {
      m.current = to;
      drawAll(m, to);
      restCategory(m);
    }
  }
}

}  // namespace

int runMenu(Menu& menu) {
  const int entryCategory = currentCategory();
  const InputWindowMark before = markInputWindow(menu.window);
  const int result = run(menu);
  restoreInputWindow(before);
  setCategory(entryCategory);
  return result;
}

void setMenuHelpContext(const MenuHelpContext& context) { helpContext = context; }

void drawMenu(const Menu& menu) { drawAll(menu, validCurrent(menu)); }

}  // namespace kestrova
