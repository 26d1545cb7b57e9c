// Menus in a text window: items at their own places with a hot-key letter, a
// help category, a disabled flag and a close-after flag; a selection bar moved
// by the arrow keys, Home/End, hot keys and the mouse.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/textwin/text_window.h"

namespace kestrova {

struct MenuItem {
  int row = 0, column = 0;  // inner position in the menu window
  std::string text;
  char hotKey = 0;           // chooses the item; either case; 0 = none
  int hotKeyIndex = -1;      // where the key is highlighted; -1 = its first occurrence
  int helpCategory = 0;      // current while the bar rests here; 0 = left as it is
  bool disabled = false;     // the bar skips it; drawn in unselectableColor
  bool closeAfter = false;   // the menu closes once the action has run
  // Runs when the item is chosen; the menu stays open after it unless
  // closeAfter is set. Without an action, choosing the item closes the menu.
  std::function<void()> action;
};

// Attributes; -1 takes them from the kit's colour scheme when the menu is
// drawn (text, hotKey, bar, disabled).
struct MenuColours {
  int normal = -1, hotKey = -1, bar = -1, disabled = -1;
};

struct Menu {
  WindowId window = kNoWindow;
  std::vector<MenuItem> items;
  int barWidth = 0;  // 0 = each item as wide as its text
  int current = 0;   // where the bar starts; afterwards where it rested last
  // Keys that close the menu as Esc does (the help viewer's PgUp and PgDn).
  std::vector<int> exitKeys;
  MenuColours colours;
  int closingKey = 0;  // after runMenu: kKeyEnter, kKeyEsc or the exit key
};

// Runs the menu until it closes. Returns the index of the item whose choice
// closed it, or -1 for Esc, a right click or an exit key (see closingKey),
// and -1 at once when the window is not open or no item can be chosen.
// Actions may change the items' flags and texts; the menu is redrawn after
// each. The help category found on entry is current again on return.
int runMenu(Menu& menu);

// Where menus keep the help context. The kit knows nothing of help pages: the
// program installs the two calls at start-up; without them a menu leaves the
// help context alone.
struct MenuHelpContext {
  int (*current)() = nullptr;         // the category now current
  void (*setCurrent)(int) = nullptr;  // makes a category current
};
void setMenuHelpContext(const MenuHelpContext& context);
// Draws every item, the bar on `current` (actions that change items while the
// menu is not running, and tests).
void drawMenu(const Menu& menu);

}  // namespace kestrova
