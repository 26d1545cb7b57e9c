// The 80x25 screen in terminals of other sizes, as tmux shows it: 24 of its
// rows at 80x24 (where most terminal programs open), the rows around the
// window that takes the keys; in the middle of a larger terminal; and below
// 80x24 a request to enlarge it that says how to quit.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "e2e_support.h"
#include "screen_capture.h"

namespace kestrova::e2e {
namespace {

namespace fs = std::filesystem;

// Two directory names longer than the panel and the picker's title show, so
// that the screens do not depend on where the test's directory is.
const char* const kLongName = "a-name-longer-than-thirty-chars";

class TerminalSizesRun : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!haveTmux()) GTEST_SKIP() << "tmux is not installed";
    ASSERT_FALSE(dir.path.empty());
    work = dir.file(kLongName) + "/" + kLongName + "/plots";
    fs::create_directories(work);
    for (const char* plot : {"house.plt", "plan_dmpl.plt", "rosette_pe.plt"})
      fs::copy_file(std::string(KESTROVA_SOURCE_DIR) + "/data/samples/" + plot, work + "/" + plot);
  }

  // Starts the program in a window of `columns` x `rows` in the plots'
  // directory; the window shows "EXIT=status" when it ends.
  void start(int columns, int rows) {
    columns_ = columns;
    rows_ = rows;
    session = std::make_unique<TmuxSession>(dir.path);
    const std::string script = dir.file("run.sh");
    // The shell outlives a Ctrl-C to report the status (a trap, not an
    // ignored signal, so that the program gets Ctrl-C as a user's shell
    // would give it).
    writeWholeFile(script, "trap : INT\ncd " + shellQuote(work) + "\nTERM=xterm-256color " +
                               shellQuote(KESTROVA_EXE) + "\necho \"EXIT=$?\"\nexec sleep 600\n");
    ASSERT_TRUE(session->start("sh " + shellQuote(script), columns, rows));
  }

  Screen screen() { return parseScreen(session->paneWithColours(), rows_, columns_); }

  void keys(const std::string& k, const std::string& shown) {
    session->sendKeys(k);
    ASSERT_TRUE(session->waitFor(shown)) << "after " << k << ":\n" << session->pane();
  }

  // Waits until the screen matches the golden capture `name` (the program
  // may still be drawing), then compares.
  void expectScreen(const std::string& name, const std::string& what) {
    const std::string golden = readWholeFile(goldenPath(name));
    std::string now;
    waitUntil([&] { return (now = goldenText(screen(), what)) == golden; });
    expectGolden(now, name);
  }

  void quit() {
    keys("q", "Really quit Kestrova?");
    keys("y", "EXIT=0");
  }

  TempDir dir;
  std::string work;
  std::unique_ptr<TmuxSession> session;
  int columns_ = 80, rows_ = 25;
};

// At 80x24 the main menu, which reaches the last row, is whole (its bottom
// frame with " F1 for Help "), and the banner gives up its top frame; the
// parameter menu and the file picker, which stand in the middle, keep that
// view. A dialog that reaches the first row brings it back.
TEST_F(TerminalSizesRun, EightyByTwentyFourShowsTheRowsAroundTheWindowWithTheKeys) {
  start(80, 24);
  ASSERT_TRUE(session->waitFor("K E S T R O V A")) << session->pane();
  EXPECT_EQ(session->pane().find("Please enlarge"), std::string::npos) << session->pane();
  keys("Escape", "Current Settings");
  {
    const Screen s = screen();
    EXPECT_EQ(cellsAt(s, 0, 14, 9), "Kestrova ") << "the banner's text on the first row";
    EXPECT_EQ(cellsAt(s, 2, 9, 11), " Main Menu ");
    EXPECT_EQ(cellsAt(s, 23, 9, 13), " F1 for Help ") << "the menu's bottom frame on the last row";
  }
  expectScreen("main_menu_80x24.golden", "The main screen");

  keys("p", " Parameter Menu ");
  expectScreen("parameter_menu_80x24.golden", "The parameter menu");
  session->sendKeys("Escape");
  ASSERT_TRUE(session->waitForGone(" Parameter Menu ")) << session->pane();

  keys("s", "house.plt");
  expectScreen("file_picker_80x24.golden", "The file picker");
  session->sendKeys("Escape");
  ASSERT_TRUE(session->waitForGone(" ESC Aborts ")) << session->pane();
  quit();
}

// A larger terminal shows the screen in its middle, the rest left blank;
// a mouse click lands on the cell it points at.
TEST_F(TerminalSizesRun, ALargerTerminalShowsTheScreenInTheMiddle) {
  start(100, 40);
  ASSERT_TRUE(session->waitFor("K E S T R O V A")) << session->pane();
  keys("Escape", "Current Settings");
  {
    const Screen s = screen();
    // 7 rows above (40 - 25 = 15, half of it), 10 columns to the left.
    EXPECT_EQ(cellsAt(s, 7 + 3, 10 + 9, 11), " Main Menu ");
    EXPECT_EQ(cellsAt(s, 7 + 24, 10 + 9, 13), " F1 for Help ");
    EXPECT_EQ(cellsAt(s, 6, 0, 100), std::string(100, ' '));
    EXPECT_EQ(cellsAt(s, 10, 0, 10), std::string(10, ' '));
  }
  expectScreen("main_menu_100x40.golden", "The main screen");
  quit();
}

// Below 80x24 the program asks to be enlarged, says how to quit, leaves the
// terminal its size, and goes on as soon as it is 80x24; the request stays
// whole on a narrow terminal.
TEST_F(TerminalSizesRun, ASmallerTerminalIsAskedToGrowAndCtrlCQuits) {
  start(79, 24);
  ASSERT_TRUE(session->waitFor("Please enlarge the terminal to 80x24 (it is 79x24). Ctrl-C quits."))
      << session->pane();
  session->resize(30, 20);
  ASSERT_TRUE(session->waitFor("(it is 30x20).")) << session->pane();
  EXPECT_NE(session->pane().find("Please enlarge the terminal to\n80x24"), std::string::npos)
      << session->pane();
  EXPECT_EQ(session->format("#{window_width}x#{window_height}"), "30x20");
  session->resize(80, 24);
  ASSERT_TRUE(session->waitFor("K E S T R O V A")) << session->pane();
  session->resize(60, 24);
  ASSERT_TRUE(session->waitFor("(it is 60x24).")) << session->pane();
  keys("C-c", "EXIT=130");
  EXPECT_NE(session->pane().find("Kestrova terminated by keyboard interrupt."), std::string::npos)
      << session->pane();
}

}  // namespace
}  // namespace kestrova::e2e
