#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/settings_record.h"
#include "platform/textwin/key_reader.h"
#include "platform/textwin/text_screen.h"
#include "platform/textwin/text_window.h"

namespace kestrova {
namespace {

// A backend that shows a screen and notes what it is asked to paint.
struct RecordingBackend : ScreenBackend {
  struct Run {
    int row, col;
    std::string text;
  };
  std::vector<Run> runs;
  int presents = 0;
  int cursorRow = -1, cursorCol = -1;
  bool cursorOn = false;
  std::vector<InputEvent> input;

  void paint(int row, int col, const Cell* cells, int count) override {
    std::string t;
    for (int i = 0; i < count; ++i) t += static_cast<char>(cells[i].ch);
    runs.push_back({row, col, t});
  }
  void placeCursor(int row, int col, bool visible) override {
    cursorRow = row;
    cursorCol = col;
    cursorOn = visible;
  }
  void present() override { ++presents; }
  bool nextEvent(InputEvent& event, int) override {
    if (input.empty()) return false;
    event = input.front();
    input.erase(input.begin());
    return true;
  }
  void discardInput() override { input.clear(); }
  void bell() override {}
  bool showsScreen() const override { return true; }
  int cellsPainted() const {
    int n = 0;
    for (const Run& r : runs) n += static_cast<int>(r.text.size());
    return n;
  }
};

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings = builtInDefaults();
    startTextScreenOn(backend);
    refreshScreen();  // the first refresh paints everything
    EXPECT_EQ(backend.cellsPainted(), kScreenRows * kScreenColumns);
    backend.runs.clear();
    backend.presents = 0;
  }
  void TearDown() override { startHeadlessScreen(); }
  RecordingBackend backend;
};

TEST_F(ScreenTest, OnlyChangedCellsArePainted) {
  setCell(3, 10, {'A', 7});
  setCell(3, 11, {'B', 7});
  setCell(3, 13, {'C', 0x1F});
  setCell(4, 0, {' ', 7});  // the same as before: not a change
  refreshScreen();
  ASSERT_EQ(backend.runs.size(), 2u);
  EXPECT_EQ(backend.runs[0].row, 3);
  EXPECT_EQ(backend.runs[0].col, 10);
  EXPECT_EQ(backend.runs[0].text, "AB");
  EXPECT_EQ(backend.runs[1].col, 13);
  EXPECT_EQ(backend.presents, 1);
  backend.runs.clear();
  refreshScreen();  // nothing changed
  EXPECT_TRUE(backend.runs.empty());
  EXPECT_EQ(backend.presents, 1);
}

TEST_F(ScreenTest, WindowOpenAndClosePaintsItsRectangleOnly) {
  WindowId w = openWindow(10, 20, 12, 29);
  refreshScreen();
  EXPECT_EQ(backend.cellsPainted(), 3 * 10);
  backend.runs.clear();
  closeWindow(w);
  refreshScreen();
  EXPECT_EQ(backend.cellsPainted(), 3 * 10);
}

TEST_F(ScreenTest, InvalidateAndResumeRepaintEverything) {
  invalidateScreen();
  refreshScreen();
  EXPECT_EQ(backend.cellsPainted(), kScreenRows * kScreenColumns);
  backend.runs.clear();
  suspendTextScreen();
  setCell(0, 0, {'x', 7});
  refreshScreen();
  EXPECT_TRUE(backend.runs.empty());  // the graphics presenter owns the terminal
  resumeTextScreen();
  EXPECT_EQ(backend.cellsPainted(), kScreenRows * kScreenColumns);
}

TEST_F(ScreenTest, CursorFollowsTheActiveWindow) {
  WindowId w = openWindow(11, 4, 13, 74);
  writeText(w, 0, 0, "Enter new path: ");
  showCursor(true);
  refreshScreen();
  EXPECT_EQ(backend.cursorRow, 12);
  EXPECT_EQ(backend.cursorCol, 5 + 16);
  EXPECT_TRUE(backend.cursorOn);
  showCursor(false);
  refreshScreen();
  EXPECT_FALSE(backend.cursorOn);
}

TEST_F(ScreenTest, KeyWaitsShowTheScreenFirst) {
  InputEvent key;
  key.kind = InputKind::kKey;
  key.key = 'a';
  backend.input.push_back(key);
  setCell(1, 1, {'z', 7});
  EXPECT_EQ(readKey(), 'a');
  ASSERT_EQ(backend.runs.size(), 1u);
  EXPECT_EQ(backend.runs[0].text, "z");
}

}  // namespace
}  // namespace kestrova
