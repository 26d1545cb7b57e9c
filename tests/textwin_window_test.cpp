#include <gtest/gtest.h>

#include <string>

#include "core/settings_record.h"
#include "platform/textwin/text_screen.h"
#include "platform/textwin/text_window.h"

namespace kestrova {
namespace {

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings = builtInDefaults();
    startHeadlessScreen();
  }
  static std::string at(int row, int col, int n) { return screenRowText(row).substr(col, n); }
};

TEST_F(WindowTest, FrameInsideAndAttributes) {
  WindowId w = openWindow(3, 10, 6, 20, Frame::kSingle, 0x05, 0x13);
  ASSERT_NE(w, kNoWindow);
  EXPECT_EQ(at(3, 10, 11), "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF");
  EXPECT_EQ(at(4, 10, 11), "\xB3         \xB3");
  EXPECT_EQ(at(6, 10, 11), "\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9");
  EXPECT_EQ(screenAttribute(3, 10), 0x05);
  EXPECT_EQ(screenAttribute(5, 20), 0x05);
  EXPECT_EQ(screenAttribute(4, 11), 0x13);
  EXPECT_EQ(screenAttribute(5, 19), 0x13);
  EXPECT_EQ(screenAttribute(4, 9), 7);  // outside: untouched
  EXPECT_EQ(windowRows(w), 2);
  EXPECT_EQ(windowColumns(w), 9);
  EXPECT_EQ(activeWindow(), w);
}

TEST_F(WindowTest, DefaultColoursComeFromTheSettingsWhenOpened) {
  settings.menuGraphicsColor = 14;
  settings.normalTextColor = 2;
  WindowId w = openWindow(0, 0, 2, 5);
  settings.normalTextColor = 9;  // later changes do not repaint an open window
  EXPECT_EQ(screenAttribute(0, 0), 14);
  EXPECT_EQ(screenAttribute(1, 1), 2);
  EXPECT_EQ(windowTextAttr(w), 2);
}

TEST_F(WindowTest, RejectsRectanglesOffTheScreenOrTooSmall) {
  struct Case {
    int top, left, bottom, right;
    Frame frame;
    bool opens;
  } cases[] = {
      {0, 0, 24, 79, Frame::kSingle, true},  {-1, 0, 5, 5, Frame::kSingle, false},
      {0, 0, 25, 79, Frame::kSingle, false}, {0, 0, 24, 80, Frame::kSingle, false},
      {5, 5, 4, 9, Frame::kSingle, false},   {5, 9, 8, 5, Frame::kSingle, false},
      {5, 5, 5, 9, Frame::kSingle, false},   {5, 5, 5, 9, Frame::kNone, true},
      {5, 5, 6, 6, Frame::kSingle, true},    {3, 3, 3, 3, Frame::kNone, true},
  };
  for (const Case& c : cases) {
    startHeadlessScreen();
    WindowId w = openWindow(c.top, c.left, c.bottom, c.right, c.frame, 5, 3);
    EXPECT_EQ(w != kNoWindow, c.opens) << c.top << "," << c.left << "," << c.bottom << ","
                                       << c.right;
  }
}

TEST_F(WindowTest, TitleCentredAndNotesAtTheirColumn) {
  WindowId w = openWindow(3, 0, 24, 29);
  setWindowTitle(w, " Main Menu ", 11);
  writeFrameNote(w, true, 9, " F1 for Help ", 11);
  EXPECT_EQ(at(3, 9, 11), " Main Menu ");  // (30 - 11) / 2 = 9
  EXPECT_EQ(screenAttribute(3, 9), 11);
  EXPECT_EQ(screenAttribute(3, 8), 5);
  EXPECT_EQ(at(24, 9, 13), " F1 for Help ");
  // A title wider than the frame is cut between the corners.
  WindowId small = openWindow(10, 40, 12, 45);
  setWindowTitle(small, "ABCDEFGH", 11);
  EXPECT_EQ(at(10, 40, 6), "\xDA" "ABCD\xBF");
}

TEST_F(WindowTest, FrameCharsOnlyOnTheFrame) {
  WindowId w = openWindow(2, 2, 8, 10);
  writeFrameChar(w, 1, 8, 24, 11);  // right frame, one below the corner
  writeFrameChar(w, 1, 1, 'X', 11);  // inside: ignored
  EXPECT_EQ(cellAt(3, 10).ch, 24);
  EXPECT_EQ(cellAt(3, 10).attr, 11);
  EXPECT_EQ(cellAt(3, 3).ch, ' ');
}

TEST_F(WindowTest, TextClippedToTheInsideAndCursorAfterIt) {
  WindowId w = openWindow(10, 10, 13, 19, Frame::kSingle, 5, 3);  // inside 2 x 8
  writeText(w, 0, 5, "ABCDEFG");
  EXPECT_EQ(at(11, 10, 10), "\xB3     ABC\xB3");
  writeText(w, 1, -2, "xyZ", 0x4E);
  EXPECT_EQ(at(12, 11, 2), "Z ");
  EXPECT_EQ(screenAttribute(12, 11), 0x4E);
  writeText(w, 2, 0, "never");  // below the inside: nothing
  EXPECT_EQ(at(13, 10, 10), "\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9");
  writeText(w, 0, 1, "a\nb");
  EXPECT_EQ(at(11, 12, 1), "a");
  EXPECT_EQ(at(12, 12, 1), "b");
  EXPECT_EQ(windowCursorRow(w), 1);
  EXPECT_EQ(windowCursorColumn(w), 2);
  EXPECT_EQ(cursorRow(), 12);
  EXPECT_EQ(cursorColumn(), 13);
}

TEST_F(WindowTest, CentredText) {
  WindowId w = openWindow(7, 1, 13, 78);  // inside 76 wide
  writeCentred(w, 1, "You must select a plot file first!!");
  EXPECT_EQ(at(9, 2 + 20, 35), "You must select a plot file first!!");  // (76 - 35) / 2
  writeCentred(w, 2, std::string(90, 'x').c_str());
  EXPECT_EQ(at(10, 2, 76), std::string(76, 'x'));
}

TEST_F(WindowTest, ClosingRestoresWhatLayUnder) {
  WindowId a = openWindow(5, 5, 15, 40);
  writeText(a, 3, 3, "under");
  const std::string before = screenRowText(9);
  WindowId b = openWindow(8, 8, 12, 30, Frame::kDouble, 0x1F, 0x1F);
  EXPECT_NE(screenRowText(9), before);
  EXPECT_EQ(cellAt(8, 8).ch, 0xC9);
  closeWindow(b);
  EXPECT_EQ(screenRowText(9), before);
  EXPECT_EQ(screenAttribute(9, 9), 3);
  EXPECT_EQ(activeWindow(), a);
  closeWindow(a);
  EXPECT_EQ(screenRowText(9), std::string(80, ' '));
  EXPECT_EQ(activeWindow(), kNoWindow);
  closeWindow(a);  // twice: ignored
}

TEST_F(WindowTest, WindowUnderOthersCanBeWrittenClosedAndRaised) {
  // The status window stays under windows opened later and is closed from there.
  WindowId status = openWindow(8, 8, 10, 72);
  WindowId top = openWindow(5, 30, 15, 50);
  writeText(status, 0, 0, "hidden and shown");  // columns 9..24: left of the top window
  writeText(status, 0, 25, "covered");          // columns 34..40: under the top window
  EXPECT_EQ(at(9, 9, 16), "hidden and shown");
  EXPECT_EQ(at(9, 34, 7), "       ");
  EXPECT_EQ(windowCell(status, 0, 25).ch, 'c');
  raiseWindow(status);
  EXPECT_EQ(activeWindow(), status);
  EXPECT_EQ(at(9, 34, 7), "covered");
  raiseWindow(top);
  closeWindow(status);
  EXPECT_EQ(at(9, 9, 16), std::string(16, ' '));
  EXPECT_EQ(cellAt(9, 30).ch, 0xB3);  // the top window's frame is intact
  EXPECT_EQ(activeWindow(), top);
}

TEST_F(WindowTest, ClearWindowAndClearScreen) {
  WindowId w = openWindow(2, 2, 6, 20);
  writeText(w, 1, 1, "text");
  clearWindow(w);
  EXPECT_EQ(at(4, 3, 18), std::string(17, ' ') + "\xB3");
  EXPECT_EQ(windowCursorRow(w), 0);
  clearScreen();  // open windows stay
  EXPECT_EQ(cellAt(2, 2).ch, 0xDA);
}

TEST_F(WindowTest, SaveAndRestoreTheScreen) {
  WindowId w = openWindow(0, 0, 2, 79);
  writeCentred(w, 0, "banner");
  showCursor(true);
  ScreenImage image;
  saveScreen(image);
  closeWindow(w);
  showCursor(false);
  EXPECT_EQ(screenRowText(1), std::string(80, ' '));
  restoreScreen(image);
  EXPECT_EQ(at(1, 37, 6), "banner");
  EXPECT_EQ(screenAttribute(0, 0), 5);
  EXPECT_TRUE(cursorVisible());
}

TEST_F(WindowTest, TooManyWindowsAndCloseAll) {
  for (int i = 0; i < kMaxWindows; ++i) ASSERT_NE(openWindow(i % 20, 0, i % 20 + 3, 10), kNoWindow);
  EXPECT_EQ(openWindow(0, 0, 3, 3), kNoWindow);
  closeAllWindows();
  EXPECT_EQ(activeWindow(), kNoWindow);
  for (int r = 0; r < kScreenRows; ++r) EXPECT_EQ(screenRowText(r), std::string(80, ' '));
}

TEST_F(WindowTest, ScreenToWindow) {
  WindowId w = openWindow(3, 20, 22, 58);
  int row = -1, col = -1;
  EXPECT_TRUE(screenToWindow(w, 4, 21, row, col));
  EXPECT_EQ(row, 0);
  EXPECT_EQ(col, 0);
  EXPECT_FALSE(screenToWindow(w, 3, 21, row, col));  // on the frame
  EXPECT_FALSE(screenToWindow(kNoWindow, 4, 21, row, col));
}

TEST_F(WindowTest, UnknownWindowsAreHarmless) {
  writeText(12345, 0, 0, "x");
  writeCentred(kNoWindow, 0, nullptr);
  setWindowTitle(kNoWindow, "t", 1);
  clearWindow(999);
  raiseWindow(999);
  EXPECT_EQ(windowRows(999), 0);
  EXPECT_EQ(screenRowText(0), std::string(80, ' '));
}

}  // namespace
}  // namespace kestrova
