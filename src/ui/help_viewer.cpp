#include "ui/help_viewer.h"

#include <climits>
#include <vector>

#include "core/error_report.h"
#include "core/settings_record.h"
#include "platform/system/program_location.h"
#include "platform/textwin/key_reader.h"
#include "platform/textwin/text_menu.h"
#include "platform/textwin/text_screen.h"
#include "ui/help_file.h"

namespace kestrova {

namespace {

struct HelpState {
  std::string path;
  int windowAttr = kWindowAttr, textAttr = kWindowAttr;
  int crossReferenceAttr = kWindowAttr, selectedAttr = kWindowAttr;
  int top = kHelpTop, left = kHelpLeft, bottom = kHelpBottom, right = kHelpRight;
  Frame frame = Frame::kSingle;
  bool title = true;
};

HelpState state;
bool showing = false;
int lastShown = 0;

int attrOr(int given, int fromSettings) {
  return (given >= 0 ? given : fromSettings) & 0xFF;
}

struct Colours {
  int frame, text, crossReference, selected, bold;
};

Colours colours() {
  return {attrOr(state.windowAttr, settings.menuGraphicsColor),
          attrOr(state.textAttr, settings.normalTextColor),
          attrOr(state.crossReferenceAttr, settings.boldTextColor),
          attrOr(state.selectedAttr, highlightAttribute()), settings.boldTextColor & 0xFF};
}

// The category to show: the current one, else the most recent non-zero one
// saved on the help stack. The stack can only be read by popping it, so it is
// popped as far as needed and then pushed back exactly as it was; a sentinel
// made current before each pop tells an empty stack (where a pop changes
// nothing) from a saved 0.
int categoryToShow() {
  const int current = currentHelpCategory();
  if (current != 0) return current;
  constexpr int kSentinel = INT_MIN;
  std::vector<int> popped;  // newest first
  int found = 0;
  while (popped.size() < static_cast<size_t>(kHelpStackSize)) {
    setHelpCategory(kSentinel);
    popHelpCategory();
    const int saved = currentHelpCategory();
    if (saved == kSentinel) break;  // the stack is empty
    popped.push_back(saved);
    if (saved != 0) {
      found = saved;
      break;
    }
  }
  if (popped.empty()) {
    setHelpCategory(current);
  } else {
    setHelpCategory(popped.back());
    for (size_t i = popped.size() - 1; i-- > 0;) pushHelpCategory(popped[i]);
    pushHelpCategory(current);
  }
  return found;
}

void drawBottomFrame(WindowId window, bool pagesBefore, bool pagesAfter, int category,
                     const Colours& c) {
  const int width = windowColumns(window) + 2;
  const uint8_t line = state.frame == Frame::kDouble ? 205 : 196;
  const int row = windowRows(window) + 1;
  // The whole line afresh, so no note of the page before is left over.
  for (int col = 1; col < width - 1; ++col) writeFrameChar(window, row, col, line);
  const char* note = pagesBefore && pagesAfter ? " PgUp/PgDn "
                     : pagesBefore             ? " PgUp "
                     : pagesAfter              ? " PgDn "
                                               : nullptr;
  if (note != nullptr) writeFrameNote(window, true, 52, note, c.bold);
  if (category != kOpeningCategory) {
    writeFrameNote(window, true, 6, " ESC to Return to Kestrova ", c.bold);
  }
}

// Displays one category from its first page until the user leaves help;
// follows cross-references by replacing the category shown.
void displayCategory(HelpFile& help, WindowId window, int category, int32_t offset) {
  const Colours c = colours();
  const int rows = windowRows(window);
  int page = 0;
  bool redraw = true;
  HelpPage shown;
  for (;;) {
    if (redraw) {
      shown = readHelpPage(help, offset, page, rows);
      page = shown.number;
      lastShown = category;
      clearWindow(window);
      for (size_t i = 0; i < shown.lines.size(); ++i) {
        writeText(window, static_cast<int>(i), 0, shown.lines[i], c.text);
      }
      drawBottomFrame(window, shown.pagesBefore, shown.pagesAfter, category, c);
      redraw = false;
    }

    int key = 0;
    if (!shown.crossReferences.empty()) {
      Menu menu;
      menu.window = window;
      for (const HelpCrossReference& ref : shown.crossReferences) {
        MenuItem item;
        item.row = ref.row;
        item.column = ref.column;
        item.text = ref.name;
        item.hotKey = ref.name.empty() ? 0 : ref.name[0];
        item.hotKeyIndex = 0;
        menu.items.push_back(item);
      }
      menu.exitKeys = {kKeyPgUp, kKeyPgDn};
      menu.colours = {c.crossReference, c.crossReference, c.selected, c.crossReference};
      int chosen = runMenu(menu);
      if (chosen >= 0) {
        const std::string& name = menu.items[static_cast<size_t>(chosen)].text;
        if (name == kStartKestrova) return;
        int32_t target = 0;
        int number = 0;
        if (findHelpCategoryNamed(help, name, &target, &number)) {
          category = number;
          offset = target;
        }
        // Found or not (the error box has said so), the category starts over.
        page = 0;
        redraw = true;
        continue;
      }
      key = menu.closingKey;
    } else {
      key = readKey();
    }

    if (key == kKeyEsc) return;
    int wanted = page;
    if (key == kKeyPgUp && page > 0) wanted = page - 1;
    if (key == kKeyPgDn) wanted = page + 1;
    if (wanted != page) {
      HelpPage next = readHelpPage(help, offset, wanted, rows);
      if (next.number != page) {
        page = next.number;
        redraw = true;
      }
    }
  }
}

}  // namespace

void defineHelp(const std::string& path, int windowAttr, int textAttr, int crossReferenceAttr,
                int selectedAttr) {
  state.path = path;
  state.windowAttr = windowAttr;
  state.textAttr = textAttr;
  state.crossReferenceAttr = crossReferenceAttr;
  state.selectedAttr = selectedAttr;
  setHelpHook(showHelp);
}

void setHelpWindow(int top, int left, int bottom, int right, Frame frame, bool title) {
  state.top = top;
  state.left = left;
  state.bottom = bottom;
  state.right = right;
  state.frame = frame;
  state.title = title;
}

std::string defaultHelpFilePath() {
  return dataFilePath("KESTRV.HLP");
}

void showHelp() {
  // Help from inside help (F1 in an error box the viewer raised) would only
  // stack another viewer on this one.
  if (showing) return;
  showing = true;
  const int saved = currentHelpCategory();
  const Colours c = colours();
  // Notes on the frame need a frame to stand on.
  const Frame frame = state.frame == Frame::kNone ? Frame::kSingle : state.frame;
  WindowId window =
      openWindow(state.top, state.left, state.bottom, state.right, frame, c.frame, c.text);
  if (window != kNoWindow) {
    if (state.title) setWindowTitle(window, " Kestrova Help ", c.bold);
    const bool cursorWas = cursorVisible();
    showCursor(false);

    const int category = categoryToShow();
    if (category == 0) {
      writeText(window, 0, 0, "No help category defined.\nPress a key to continue.", c.text);
      readKey();
    } else {
      HelpFile help;
      int32_t offset = 0;
      if (openHelpFile(help, state.path) && findHelpCategory(help, category, &offset)) {
        displayCategory(help, window, category, offset);
      }
      closeHelpFile(help);
    }

    closeWindow(window);
    showCursor(cursorWas);
  }
  setHelpCategory(saved);
  showing = false;
}

void showOpeningScreen() {
  if (screenShown()) {
    setHelpCategory(kOpeningCategory);
    showHelp();
  }
  setHelpCategory(1);
}

int lastHelpCategoryShown() {
  return lastShown;
}

}  // namespace kestrova
