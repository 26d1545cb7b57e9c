#include "settings/colour_menu.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/error_report.h"
#include "core/settings_record.h"
#include "platform/textwin/text_menu.h"
#include "platform/textwin/text_window.h"
#include "settings/settings_dialogs.h"

namespace kestrova {

namespace {

constexpr int kTop = 3, kBottom = 21;
constexpr int kCurrentLeft = 0, kCurrentRight = 26;
constexpr int kMenuLeft = 27, kMenuRight = 50;
constexpr int kChoicesLeft = 51, kChoicesRight = 79;
constexpr int kItemColumn = 1, kBarWidth = 20;
constexpr int kNoteColumn = 4;
constexpr int kNameEnd = 24;  // names in "Current Colors" end at this inner column
constexpr int kSampleTop = 22, kSampleBottom = 24;

struct ColourItem {
  int row;
  const char* text;
  char key;
  int help;
  bool textColour;  // holds a colour value; else an index into the list
  RecordField<int16_t> field;
  bool rebuild;                    // the menu is built again in the new colours
};

constexpr RecordField<int16_t> pen(int n) {
  return {offsetof(SettingsRecord, penColor) + sizeof(int16_t) * static_cast<std::size_t>(n)};
}

const ColourItem kItems[] = {
    {0, "Normal Text Color", 'N', 9, true, KESTROVA_FIELD(normalTextColor), true},
    {1, "Bold Text Color", 'B', 10, true, KESTROVA_FIELD(boldTextColor), true},
    {2, "Menu Graphics Color", 'G', 11, true, KESTROVA_FIELD(menuGraphicsColor), true},
    {3, "Error Text Color", 'E', 82, true, KESTROVA_FIELD(errorTextColor), false},
    {4, "Highlight Foreground", 'F', 12, true, KESTROVA_FIELD(highlightForeground), true},
    {5, "Highlight Background", 'H', 13, true, KESTROVA_FIELD(highlightBackground), true},
    {6, "Unselectable Color", 'U', 101, true, KESTROVA_FIELD(unselectableColor), true},
    {8, "Graphics Background", 'R', 14, false, KESTROVA_FIELD(graphicsBackground), false},
    {9, "Pen #1 Color", '1', 15, false, pen(1), false},
    {10, "Pen #2 Color", '2', 15, false, pen(2), false},
    {11, "Pen #3 Color", '3', 15, false, pen(3), false},
    {12, "Pen #4 Color", '4', 15, false, pen(4), false},
    {13, "Pen #5 Color", '5', 15, false, pen(5), false},
    {14, "Pen #6 Color", '6', 15, false, pen(6), false},
    {15, "Pen #7 Color", '7', 15, false, pen(7), false},
    {16, "Pen #8 Color", '8', 15, false, pen(8), false},
};

// The list index an item's colour stands for; -1 when it stands for none.
int indexOf(const SettingsRecord& record, const ColourItem& item) {
  const int16_t stored = item.field.get(record);
  if (item.textColour) return colourIndexOfValue(stored);
  return stored >= 0 && stored < kColourChoiceCount ? stored : -1;
}

// What an item stores for list entry `index`: a text colour the entry's
// colour value, the graphics background and the pens the index itself.
int16_t storedFor(const ColourItem& item, int index) {
  return static_cast<int16_t>(item.textColour ? kColourChoiceValue[index] : index);
}

struct Screen {
  WindowId choices = kNoWindow, menu = kNoWindow, current = kNoWindow, sample = kNoWindow;
};

void drawChoices(WindowId window) {
  for (int i = 0; i < kColourChoiceCount; ++i) {
    writeText(window, i, 1, kColourChoiceName[i]);
    writeChars(window, i, 16, 196, 5, kColourChoiceValue[i]);
  }
}

void drawCurrent(WindowId window) {
  if (!windowOpen(window)) return;
  clearWindow(window);
  for (const ColourItem& item : kItems) {
    const int index = indexOf(settings, item);
    if (index < 0) continue;
    const std::string name = kColourChoiceName[index];
    writeText(window, item.row, kNameEnd + 1 - static_cast<int>(name.size()), name,
              kColourChoiceValue[index]);
  }
}

// The sample: a small window drawn as the settings in `look` would draw it,
// and the pens on the graphics background.
void drawSample(WindowId window, const SettingsRecord& look) {
  if (!windowOpen(window)) return;
  const int frame = look.menuGraphicsColor & 0x0F, bold = look.boldTextColor & 0x0F;
  const int normal = look.normalTextColor & 0x0F;
  const int last = kScreenColumns - 1;
  writeChars(window, 0, 0, 196, kScreenColumns, frame);
  writeChars(window, 2, 0, 196, kScreenColumns, frame);
  writeChars(window, 0, 0, 218, 1, frame);
  writeChars(window, 0, last, 191, 1, frame);
  writeChars(window, 2, 0, 192, 1, frame);
  writeChars(window, 2, last, 217, 1, frame);
  writeChars(window, 1, 0, 179, 1, frame);
  writeChars(window, 1, last, 179, 1, frame);
  writeChars(window, 1, 1, ' ', kScreenColumns - 2, normal);
  writeText(window, 0, (kScreenColumns - 8) / 2, " Sample ", bold);

  struct Piece {
    const char* text;
    int attr;
  };
  const int bar = (look.highlightBackground & 0x0F) * 16 + (look.highlightForeground & 0x0F);
  const Piece pieces[] = {{"Text ", normal},
                          {"T", bold},
                          {"itle ", normal},
                          {" Selected ", bar},
                          {" ", normal},
                          {"Unselectable", look.unselectableColor & 0x0F},
                          {" ", normal},
                          {"Error", look.errorTextColor & 0x0F},
                          {" ", normal}};
  int column = 1;
  for (const Piece& p : pieces) {
    writeText(window, 1, column, p.text, p.attr);
    column += static_cast<int>(std::strlen(p.text));
  }
  writeChars(window, 1, column++, 179, 1, frame);
  // The pens as short strokes on the graphics background, numbered.
  const int background = std::max(0, colourValueOfIndex(look.graphicsBackground));
  writeChars(window, 1, column++, ' ', 1, background * 16);
  for (int pen = 1; pen <= 8 && column + 3 < last; ++pen) {
    const int value = colourValueOfIndex(look.penColor[pen]);
    writeChars(window, 1, column, static_cast<uint8_t>('0' + pen), 1, background * 16 + 8);
    if (value >= 0)
      writeChars(window, 1, column + 1, 196, 2, background * 16 + value);
    else
      writeChars(window, 1, column + 1, ' ', 2, background * 16);
    writeChars(window, 1, column + 3, ' ', 1, background * 16);
    column += 4;
  }
  writeChars(window, 1, column, ' ', last - column, normal);
}

// Choosing a colour for `item`: the list lies over "Current Colors"; the
// sample shows the colour under the bar as it would look.
bool chooseColour(const ColourItem& item, const Screen& screen) {
  std::vector<std::string> names(kColourChoiceName, kColourChoiceName + kColourChoiceCount);
  const int initial = indexOf(settings, item);
  const auto preview = [&](int index) {
    SettingsRecord look = settings;
    item.field.set(storedFor(item, index), look);
    drawSample(screen.sample, look);
  };
  const int chosen = chooseFrom(kTop, kCurrentLeft, kBottom, kCurrentRight, names,
                                initial < 0 ? 0 : initial, preview);
  bool changed = false;
  if (chosen >= 0) {
    const int16_t value = storedFor(item, chosen);
    changed = item.field.get() != value;
    item.field.set(value);
  }
  drawSample(screen.sample, settings);
  return changed;
}

}  // namespace

int colourIndexOfValue(int value) {
  for (int i = 0; i < kColourChoiceCount; ++i)
    if (kColourChoiceValue[i] == value) return i;
  return -1;
}

int colourValueOfIndex(int index) {
  return index >= 0 && index < kColourChoiceCount ? kColourChoiceValue[index] : -1;
}

void colourMenu() {
  parameterMenuRebuild = true;
  int barAt = 0;
  for (;;) {
    // Every pass opens the three windows afresh, so that a changed text
    // colour shows in all of them.
    Screen screen;
    screen.choices = openWindow(kTop, kChoicesLeft, kBottom, kChoicesRight);
    if (screen.choices == kNoWindow) return;
    setWindowTitle(screen.choices, " Color Choices ", settings.boldTextColor & 0xFF);
    drawChoices(screen.choices);
    Menu menu;
    menu.window = openMenuWindow(kTop, kMenuLeft, kBottom, kMenuRight, " Color Menu ",
                                 " ESC to Params ", kNoteColumn);
    screen.menu = menu.window;
    screen.current = openWindow(kTop, kCurrentLeft, kBottom, kCurrentRight);
    if (screen.current != kNoWindow)
      setWindowTitle(screen.current, " Current Colors ", settings.boldTextColor & 0xFF);
    screen.sample =
        openWindow(kSampleTop, 0, kSampleBottom, kScreenColumns - 1, Frame::kNone, 7, 7);
    drawSample(screen.sample, settings);
    drawCurrent(screen.current);
    for (const ColourItem& item : kItems) {
      menu.items.push_back(menuItem(
          item.row, kItemColumn, item.text, item.key, item.help,
          [&screen, &item] {
            pushHelpCategory(item.help);
            if (chooseColour(item, screen)) changesMade = true;
            popHelpCategory();
            drawCurrent(screen.current);
          },
          item.rebuild));
    }
    menu.barWidth = kBarWidth;
    menu.current = barAt;
    const int result = menu.window != kNoWindow ? runMenu(menu) : -1;
    barAt = menu.current;
    closeWindow(screen.sample);
    closeWindow(screen.current);
    closeWindow(menu.window);
    closeWindow(screen.choices);
    if (result < 0) return;
  }
}

}  // namespace kestrova
