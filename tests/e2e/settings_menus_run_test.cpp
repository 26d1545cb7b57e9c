// The settings menus of the real program in an 80x25 tmux window, reached
// from the main menu: each menu and its panel against a golden capture with
// colours, every choice list in its window on the value stored, the entries'
// edge cases, the offer to save, and a copy of the program that saves its
// settings and starts with them.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "screen_capture.h"

namespace kestrova::e2e {
namespace {

namespace fs = std::filesystem;

const char* const kQuestion = "Save changes as defaults?";

class SettingsMenusRun : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!haveTmux()) GTEST_SKIP() << "tmux is not installed";
    ASSERT_FALSE(dir.path.empty());
    work = dir.file("plots");
    fs::create_directories(work);
  }

  // A copy of the program with its data files, in a directory of its own.
  std::string copyOfProgram() { return copyOfProgramIn(dir.file("bin")); }

  // Starts `exe` in the plots' directory and leaves the opening page for the
  // main menu.
  void start(const std::string& exe = KESTROVA_EXE) {
    session = std::make_unique<TmuxSession>(dir.path);
    std::string pane;
    ASSERT_TRUE(startAtMainMenu(*session, dir.file("run.sh"), work, exe, "Main Menu", pane)) << pane;
  }

  Screen screen() { return parseScreen(session->paneWithColours()); }

  // Sends keys, then waits until `shown` stands on the screen.
  void keys(const std::string& k, const std::string& shown) {
    session->sendKeys(k);
    ASSERT_TRUE(session->waitFor(shown)) << "after " << k << ":\n" << session->pane();
  }

  void openParameters() { keys("p", " Parameter Menu "); }

  // Leaves the parameter menu for the main menu; true when the offer to save
  // came up (and was answered No).
  bool leaveParameters() {
    session->sendKeys("Escape");
    bool asked = false;
    EXPECT_TRUE(waitUntil([&] {
      const std::string pane = session->pane();
      asked = asked || pane.find(kQuestion) != std::string::npos;
      return pane.find(kQuestion) != std::string::npos ||
             (pane.find(" Main Menu ") != std::string::npos &&
              pane.find(" Parameter Menu ") == std::string::npos);
    })) << session->pane();
    if (asked) {
      session->sendKeys("Escape");
      EXPECT_TRUE(session->waitForGone(kQuestion)) << session->pane();
      EXPECT_TRUE(session->waitFor(" Main Menu ")) << session->pane();
    }
    // No second question follows.
    EXPECT_EQ(session->pane().find(kQuestion), std::string::npos) << session->pane();
    return asked;
  }

  void quit() {
    keys("q", "Really quit Kestrova?");
    keys("y", "EXIT=0");
  }

  // Waits until the screen matches the golden capture `name`, then compares.
  void expectScreen(const std::string& name, const std::string& what) {
    const std::string golden = readWholeFile(goldenPath(name));
    std::string now;
    waitUntil([&] { return (now = goldenText(screen(), what)) == golden; });
    expectGolden(now, name);
  }

  // A single-line box with its corners on the rectangle.
  static bool boxAt(const Screen& s, int top, int left, int bottom, int right) {
    return s[top][left].ch == "┌" && s[top][right].ch == "┐" && s[bottom][left].ch == "└" &&
           s[bottom][right].ch == "┘";
  }
  // The text of the selection bar (black on dark cyan) inside the rectangle.
  static std::string barText(const Screen& s, int top, int left, int bottom, int right) {
    std::string text;
    for (int r = top + 1; r < bottom; ++r)
      for (int c = left + 1; c < right; ++c)
        if (s[r][c].fg == 0 && s[r][c].bg == 3) text += s[r][c].ch;
    const size_t first = text.find_first_not_of(' '), last = text.find_last_not_of(' ');
    return first == std::string::npos ? "" : text.substr(first, last - first + 1);
  }
  // The parameter menu's panel value on item row `row`.
  std::string panelValue(int row) {
    std::string value = cellsAt(screen(), 4 + row, 1, 17);
    return value.substr(value.find_first_not_of(' ') == std::string::npos
                            ? value.size()
                            : value.find_first_not_of(' '));
  }
  bool panelShows(int row, const std::string& value) {
    return waitUntil([&] { return panelValue(row) == value; });
  }

  TempDir dir;
  std::string work;
  std::unique_ptr<TmuxSession> session;
};

TEST_F(SettingsMenusRun, MenusAndPanelsAsTheirGoldenCaptures) {
  start();
  openParameters();
  expectScreen("parameter_menu.golden", "The parameter menu");
  keys("s", " Communications Menu ");
  expectScreen("communications_menu.golden", "The communications menu");
  session->sendKeys("Escape");
  ASSERT_TRUE(session->waitForGone(" Communications Menu ")) << session->pane();
  keys("c", " Color Choices ");
  expectScreen("colour_menu.golden", "The colour menu");
  session->sendKeys("Escape");
  ASSERT_TRUE(session->waitForGone(" Color Choices ")) << session->pane();
  // Nothing was changed: back in the main menu without a question.
  EXPECT_FALSE(leaveParameters());
  quit();
}

TEST_F(SettingsMenusRun, ChoiceListsOpenAtTheirWindowsOnTheValueStored) {
  struct Case {
    const char* open;  // keys from the parameter menu, for tmux send-keys
    const char* back;  // keys that return to the parameter menu
    int top, left, bottom, right;
    const char* bar;
  };
  const Case cases[] = {
      {"t", "Escape", 3, 59, 7, 71, "Auto Detect"},
      {"n", "Escape", 5, 59, 14, 71, "LPT1:"},
      {"o", "Escape", 6, 59, 9, 71, "Portrait"},
      {"b", "Escape", 9, 59, 12, 65, "No"},
      {"l", "Escape", 10, 59, 13, 65, "No"},
      {"m", "Escape", 11, 59, 14, 65, "No"},
      {"w", "Escape", 15, 59, 18, 65, "No"},
      {"f", "Escape", 16, 59, 19, 65, "Yes"},
      {"d", "Escape", 17, 59, 20, 68, "Rename"},
      {"s c", "Escape Escape", 3, 59, 10, 67, "COM1:"},
      {"s b", "Escape Escape", 4, 59, 11, 66, "9600"},
      {"s d", "Escape Escape", 5, 59, 8, 63, "7"},
      {"s a", "Escape Escape", 6, 59, 10, 66, "Even"},
      {"s s", "Escape Escape", 7, 59, 10, 63, "1"},
      {"s p", "Escape Escape", 11, 59, 18, 72, "Xon/Xoff"},
      {"c n", "Escape Escape", 3, 0, 21, 26, "Dark Cyan"},
      {"c r", "Escape Escape", 3, 0, 21, 26, "Black"},
      {"c 3", "Escape Escape", 3, 0, 21, 26, "Green"},
  };
  start();
  openParameters();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.open);
    session->sendKeys(c.open);
    EXPECT_TRUE(waitUntil([&] {
      const Screen s = screen();
      return boxAt(s, c.top, c.left, c.bottom, c.right) &&
             barText(s, c.top, c.left, c.bottom, c.right) == c.bar;
    })) << session->pane();
    session->sendKeys(c.back);
    EXPECT_TRUE(waitUntil([&] {
      const Screen s = screen();
      return cellsAt(s, 3, 31, 16) == " Parameter Menu " && !boxAt(s, c.top, c.left, c.bottom, c.right);
    })) << session->pane();
  }
  EXPECT_FALSE(leaveParameters());
  quit();
}

TEST_F(SettingsMenusRun, EntriesAndTheOfferToSave) {
  start();
  openParameters();
  keys("e", "Enter new plot extension:");
  session->sendKeys("hpg Enter");
  EXPECT_TRUE(panelShows(5, ".HPG")) << session->pane();
  keys("e", "Enter new plot extension:");
  session->sendKeys(".p Enter");
  EXPECT_TRUE(panelShows(5, ".P")) << session->pane();
  keys("x", "Enter new scale factor:");
  session->sendKeys("abc Enter");
  ASSERT_TRUE(session->waitFor("The DXF Scale Factor must be a number above 0.")) << session->pane();
  EXPECT_NE(session->pane().find("\"abc\" reads as 0.000000: it stays 0.001000."), std::string::npos);
  session->sendKeys("Escape");
  ASSERT_TRUE(session->waitForGone(" Not Changed ")) << session->pane();
  EXPECT_EQ(panelValue(9), "0.001000");
  keys("h", "Specify Plot Header File:");
  session->sendKeys("/x.hpgl Escape");
  ASSERT_TRUE(session->waitForGone("Specify Plot Header File:")) << session->pane();
  EXPECT_EQ(panelValue(10), "<None>");
  EXPECT_TRUE(leaveParameters());

  // Leaving without a change asks nothing.
  openParameters();
  EXPECT_FALSE(leaveParameters());

  // Only a colour, with the menus rebuilt in between: one question, and the
  // main screen comes back in the new colour (Yellow, 14).
  openParameters();
  keys("c", " Color Choices ");
  keys("n", " Color Choices ");
  session->sendKeys("y Enter");
  ASSERT_TRUE(waitUntil([&] { return screen()[5][30].fg == 14; })) << session->pane();
  session->sendKeys("Escape");
  ASSERT_TRUE(session->waitForGone(" Color Choices ")) << session->pane();
  ASSERT_TRUE(waitUntil([&] { return screen()[5][25].fg == 14; })) << session->pane();
  EXPECT_TRUE(leaveParameters());
  EXPECT_TRUE(waitUntil([&] { return screen()[7][2].fg == 14; })) << session->pane();
  quit();
}

// The settings saved by a copy of the program are the next start's: its
// panels show them, -D writes binary DXF from the .HPG plot, and the file
// picker lists the .HPG plots.
TEST_F(SettingsMenusRun, SavedCopyStartsWithTheNewSettings) {
  const std::string exe = copyOfProgram();
  writeWholeFile(work + "/part.hpg", "IN;SP1;PU0,0;PD1000,0,1000,1000;PU;");
  writeWholeFile(work + "/other.plt", "IN;SP1;PU0,0;PD500,500;PU;");
  start(exe);
  openParameters();
  keys("s", " Communications Menu ");
  session->sendKeys("b Down Enter");
  ASSERT_TRUE(waitUntil([&] { return cellsAt(screen(), 5, 13, 5) == "19200"; })) << session->pane();
  session->sendKeys("p Down Down Down Down Enter");
  ASSERT_TRUE(session->waitFor("Buffer Query")) << session->pane();
  session->sendKeys("Escape");
  ASSERT_TRUE(session->waitForGone(" Communications Menu ")) << session->pane();
  keys("e", "Enter new plot extension:");
  session->sendKeys("hpg Enter");
  ASSERT_TRUE(panelShows(5, ".HPG")) << session->pane();
  session->sendKeys("m y Enter");
  ASSERT_TRUE(panelShows(8, "Yes")) << session->pane();
  keys("c", " Color Choices ");
  session->sendKeys("3 d d Enter Escape");
  ASSERT_TRUE(session->waitForGone(" Color Choices ")) << session->pane();
  // Pen 3's block in the panel is Dark Red (4).
  ASSERT_TRUE(waitUntil([&] { return screen()[19][12].fg == 4; })) << session->pane();
  session->sendKeys("Escape");
  ASSERT_TRUE(session->waitFor(kQuestion)) << session->pane();
  session->sendKeys("y Enter");
  ASSERT_TRUE(session->waitForGone(kQuestion)) << session->pane();
  ASSERT_TRUE(session->waitFor(" Main Menu ")) << session->pane();
  EXPECT_EQ(session->pane().find("Unable to update"), std::string::npos) << session->pane();
  quit();

  start(exe);
  openParameters();
  EXPECT_EQ(panelValue(5), ".HPG");
  EXPECT_EQ(panelValue(8), "Yes");
  EXPECT_EQ(panelValue(17), "19200-E-7-1");
  EXPECT_EQ(screen()[19][12].fg, 4);
  keys("s", " Communications Menu ");
  EXPECT_EQ(panelValue(8), "Buffer Query");
  EXPECT_EQ(panelValue(1), "19200");
  session->sendKeys("Escape");
  ASSERT_TRUE(session->waitForGone(" Communications Menu ")) << session->pane();
  EXPECT_FALSE(leaveParameters());
  keys("s", "part.hpg");
  EXPECT_EQ(session->pane().find("other.plt"), std::string::npos) << session->pane();
  session->sendKeys("Escape");
  ASSERT_TRUE(session->waitForGone("part.hpg")) << session->pane();
  quit();

  int status = -1;
  runShell("cd " + shellQuote(work) + " && " + shellQuote(exe) + " -D part </dev/null 2>&1",
           &status);
  EXPECT_EQ(status, 0);
  const std::string dxf = readWholeFile(work + "/part.dxf");
  EXPECT_EQ(dxf.substr(0, 22), std::string("AutoCAD Binary DXF\r\n\x1a\0", 22));
}

}  // namespace
}  // namespace kestrova::e2e
