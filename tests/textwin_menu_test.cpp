#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/error_report.h"
#include "core/settings_record.h"
#include "platform/textwin/headless_backend.h"
#include "platform/textwin/key_reader.h"
#include "platform/textwin/text_menu.h"
#include "platform/textwin/text_screen.h"

namespace kestrova {
namespace {

int helpSeen = -1;
void noteHelp() { helpSeen = currentHelpCategory(); }

class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings = builtInDefaults();
    startHeadlessScreen();
    resetHelpContext();
    setHelpHook(nullptr);
    helpSeen = -1;
    window = openWindow(3, 0, 24, 29);  // the main menu's window
    menu = Menu{};
    menu.window = window;
    menu.barWidth = 28;
    const char* texts[] = {"Change Default Directory", "Select Plot File", "Send Plot to Plotter",
                           "Display Plot on Screen", "Quit Kestrova"};
    const char keys[] = {'C', 'S', 'N', 'D', 'Q'};
    for (int i = 0; i < 5; ++i) {
      MenuItem item;
      item.row = 1 + 2 * i;
      item.column = 0;
      item.text = texts[i];
      item.hotKey = keys[i];
      item.helpCategory = 10 + i;
      menu.items.push_back(item);
    }
  }
  void TearDown() override { setHelpHook(nullptr); }
  int run(std::initializer_list<int> keys) {
    scriptKeys(keys);
    return runMenu(menu);
  }
  // Screen row of item i.
  static int rowOf(int i) { return 4 + 1 + 2 * i; }

  WindowId window = kNoWindow;
  Menu menu;
};

TEST_F(MenuTest, KeysMoveTheBarAndChoose) {
  menu.items[3].disabled = true;
  struct Case {
    const char* name;
    std::initializer_list<int> keys;
    int start;
    int result;
    int closingKey;
  } cases[] = {
      {"Enter chooses the first item", {kKeyEnter}, 0, 0, kKeyEnter},
      {"Down twice", {kKeyDown, kKeyDown, kKeyEnter}, 0, 2, kKeyEnter},
      {"Down skips a disabled item", {kKeyDown, kKeyDown, kKeyDown, kKeyEnter}, 0, 4, kKeyEnter},
      {"Up wraps to the last item", {kKeyUp, kKeyEnter}, 0, 4, kKeyEnter},
      {"Down wraps to the first", {kKeyDown, kKeyEnter}, 4, 0, kKeyEnter},
      {"End and Home", {kKeyEnd, kKeyHome, kKeyRight, kKeyEnter}, 2, 1, kKeyEnter},
      {"hot key, lower case", {'n'}, 0, 2, kKeyEnter},
      {"hot key, upper case", {'Q'}, 0, 4, kKeyEnter},
      {"hot key of a disabled item does nothing", {'d', kKeyEnter}, 1, 1, kKeyEnter},
      {"unknown letters do nothing", {'z', '?', kKeyPgDn, kKeyEnter}, 0, 0, kKeyEnter},
      {"Esc", {kKeyDown, kKeyEsc}, 0, -1, kKeyEsc},
      {"a disabled start moves on", {kKeyEnter}, 3, 4, kKeyEnter},
  };
  for (const Case& c : cases) {
    clearScript();
    menu.current = c.start;
    scriptKeys(c.keys);
    EXPECT_EQ(runMenu(menu), c.result) << c.name;
    EXPECT_EQ(menu.closingKey, c.closingKey) << c.name;
  }
}

TEST_F(MenuTest, DrawsHotKeysBarAndDisabledItems) {
  menu.items[2].disabled = true;
  menu.current = 1;
  drawMenu(menu);
  const int bold = settings.boldTextColor, normal = settings.normalTextColor;
  // Item 0: hot key C bold at its place, the rest normal, padded to the bar width.
  EXPECT_EQ(screenRowText(rowOf(0)).substr(1, 28), "Change Default Directory    ");
  EXPECT_EQ(screenAttribute(rowOf(0), 1), bold);
  EXPECT_EQ(screenAttribute(rowOf(0), 2), normal);
  EXPECT_EQ(screenAttribute(rowOf(0), 28), normal);
  // Item 1 carries the bar over its whole width, hot key included.
  for (int c = 1; c <= 28; ++c) EXPECT_EQ(screenAttribute(rowOf(1), c), highlightAttribute()) << c;
  // Disabled: all in the unselectable colour, no bold letter.
  EXPECT_EQ(screenAttribute(rowOf(2), 3), settings.unselectableColor);
  EXPECT_EQ(screenAttribute(rowOf(2), 4), settings.unselectableColor);
  // The hot key is the first occurrence of the letter in either case: the n of "Send".
  menu.items[2].disabled = false;
  drawMenu(menu);
  EXPECT_EQ(screenAttribute(rowOf(2), 1 + 2), bold);
  EXPECT_EQ(screenAttribute(rowOf(2), 1 + 5), normal);
  // An explicit place wins over the first occurrence.
  menu.items[4].hotKeyIndex = 5;
  drawMenu(menu);
  EXPECT_EQ(screenAttribute(rowOf(4), 1), normal);
  EXPECT_EQ(screenAttribute(rowOf(4), 6), bold);
}

TEST_F(MenuTest, BarFollowsKeysOnScreen) {
  scriptKeys({kKeyDown});
  runMenu(menu);  // the script ends in Esc after one step
  EXPECT_EQ(menu.current, 1);
  EXPECT_EQ(screenAttribute(rowOf(0), 5), settings.normalTextColor);
  EXPECT_EQ(screenAttribute(rowOf(1), 5), highlightAttribute());
}

TEST_F(MenuTest, ColoursAreReadWhenDrawn) {
  settings.boldTextColor = 14;
  settings.highlightBackground = 1;
  settings.highlightForeground = 15;
  drawMenu(menu);
  EXPECT_EQ(screenAttribute(rowOf(1), 1), 14);
  EXPECT_EQ(screenAttribute(rowOf(0), 1), 0x1F);
  menu.colours.bar = 0x70;
  drawMenu(menu);
  EXPECT_EQ(screenAttribute(rowOf(0), 1), 0x70);
}

TEST_F(MenuTest, ActionsRunAndTheMenuStaysUnlessCloseAfter) {
  std::vector<int> ran;
  for (int i = 0; i < 5; ++i) menu.items[i].action = [&ran, i] { ran.push_back(i); };
  menu.items[4].closeAfter = true;
  // Item 2 is enabled by item 1's action (a plot was selected).
  menu.items[2].disabled = true;
  menu.items[1].action = [this, &ran] {
    ran.push_back(1);
    menu.items[2].disabled = false;
  };
  EXPECT_EQ(run({kKeyDown, kKeyDown, kKeyEnter, 's', kKeyDown, kKeyEnter, 'q'}), 4);
  EXPECT_EQ(ran, (std::vector<int>{3, 1, 2, 4}));
  EXPECT_EQ(scriptLength(), 0u);
}

TEST_F(MenuTest, HelpCategoryFollowsTheBarAndIsRestored) {
  setHelpCategory(1);
  setHelpHook(noteHelp);
  menu.items[1].action = [] { helpSeen = 100 + currentHelpCategory(); };
  scriptKeys({kKeyDown, kKeyDown, kKeyF1});
  runMenu(menu);
  EXPECT_EQ(helpSeen, 12);
  EXPECT_EQ(currentHelpCategory(), 1);
  run({'s', kKeyEsc});
  EXPECT_EQ(helpSeen, 111);  // the action runs with its item's category
}

TEST_F(MenuTest, ExitKeysCloseTheMenu) {
  menu.exitKeys = {kKeyPgUp, kKeyPgDn};
  EXPECT_EQ(run({kKeyDown, kKeyPgDn}), -1);
  EXPECT_EQ(menu.closingKey, kKeyPgDn);
  EXPECT_EQ(menu.current, 1);
}

TEST_F(MenuTest, MouseChoosesAndRightButtonLeaves) {
  menu.items[1].disabled = true;
  scriptClick(rowOf(1), 10);  // disabled: nothing
  scriptClick(rowOf(0), 40);  // outside the window: nothing
  scriptClick(rowOf(2), 10);
  EXPECT_EQ(runMenu(menu), 2);
  scriptMouse(InputKind::kMousePress, 0, 0, MouseButton::kRight);
  EXPECT_EQ(runMenu(menu), -1);
  EXPECT_EQ(menu.closingKey, kKeyEsc);
}

TEST_F(MenuTest, NothingToChoose) {
  for (MenuItem& item : menu.items) item.disabled = true;
  scriptKeys({kKeyEnter});
  EXPECT_EQ(runMenu(menu), -1);
  EXPECT_EQ(scriptLength(), 1u);
  menu.items.clear();
  EXPECT_EQ(runMenu(menu), -1);
  Menu closed;
  closed.items.resize(1);
  EXPECT_EQ(runMenu(closed), -1);
}

TEST_F(MenuTest, AnActionMayCloseTheMenuWindow) {
  menu.items[0].action = [this] { closeWindow(window); };
  EXPECT_EQ(run({kKeyEnter, kKeyDown}), 0);
}

}  // namespace
}  // namespace kestrova
