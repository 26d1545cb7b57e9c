#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/settings_record.h"
#include "platform/textwin/headless_backend.h"
#include "platform/textwin/key_reader.h"
#include "platform/textwin/line_input.h"
#include "platform/textwin/text_screen.h"

namespace kestrova {
namespace {

class LineInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings = builtInDefaults();
    startHeadlessScreen();
    window = openWindow(11, 4, 13, 74);  // "Enter new path: " window, inside 69 wide
  }
  int run(const std::vector<int>& keys, std::string& text, int maxLength = 80,
          unsigned flags = kInputPlain) {
    for (int k : keys) scriptKeys({k});
    return readLine(window, 0, 16, maxLength, text, flags);
  }
  WindowId window = kNoWindow;
};

TEST_F(LineInputTest, EditingKeys) {
  struct Case {
    const char* name;
    const char* initial;
    std::vector<int> keys;
    int maxLength;
    unsigned flags;
    int result;
    const char* text;
  } cases[] = {
      {"typed and accepted", "", {'a', 'B', '1', kKeyEnter}, 80, kInputPlain, 1, "aB1"},
      {"Esc keeps the old text", "old", {'x', kKeyEsc}, 80, kInputPlain, 0, "old"},
      {"empty script is Esc", "old", {'x'}, 80, kInputPlain, 0, "old"},
      {"Backspace deletes before the cursor", "abc", {kKeyBackspace, 'X', kKeyEnter}, 80,
       kInputPlain, 1, "abX"},
      {"Backspace at the start", "", {kKeyBackspace, kKeyEnter}, 80, kInputPlain, 1, ""},
      {"cursor keys and Del", "abcd", {kKeyHome, kKeyDel, kKeyRight, 'Z', kKeyEnd, '!', kKeyEnter},
       80, kInputPlain, 1, "bZcd!"},
      {"Left stops at the start", "ab", {kKeyLeft, kKeyLeft, kKeyLeft, '-', kKeyEnter}, 80,
       kInputPlain, 1, "-ab"},
      {"only printable characters", "", {'a', kKeyTab, 200, kKeyF10, kKeyUp, 'b', kKeyEnter},
       80, kInputPlain, 1, "ab"},
      {"no more than the longest input", "", {'1', '2', '3', '4', '5', kKeyEnter}, 4,
       kInputPlain, 1, "1234"},
      {"initial text cut to the longest input", "abcdef", {kKeyEnter}, 3, kInputPlain, 1, "abc"},
      {"upper-casing form", "a.plt", {'h', 'd', '/', 'x', kKeyEnter}, 60, kInputUpperCase, 1,
       "a.pltHD/X"},
      {"Enter on an empty line", "", {kKeyEnter}, 40, kInputPlain, 1, ""},
  };
  for (const Case& c : cases) {
    SetUp();
    std::string text = c.initial;
    EXPECT_EQ(run(c.keys, text, c.maxLength, c.flags), c.result) << c.name;
    EXPECT_EQ(text, c.text) << c.name;
  }
}

TEST_F(LineInputTest, FullFieldSoundsTheBell) {
  std::string text;
  EXPECT_EQ(run({'a', 'b', 'c', kKeyEnter}, text, 2), 1);
  EXPECT_EQ(text, "ab");
  EXPECT_EQ(bellCount(), 1);
}

TEST_F(LineInputTest, ShowsTheFieldAndPutsTheCursorBack) {
  writeText(window, 0, 0, "Enter new path: ");
  showCursor(false);
  std::string text = "C:";
  scriptKeys({'x'});
  // The field is drawn before every key; look at it through a help hook-free
  // wait: the script ends with Esc, after which the field still shows.
  EXPECT_EQ(readLine(window, 0, 16, 80, text, kInputPlain, 0x30), 0);
  EXPECT_EQ(screenRowText(12).substr(5, 19), "Enter new path: C:x");
  EXPECT_EQ(screenAttribute(12, 21), 0x30);
  EXPECT_EQ(screenAttribute(12, 20), 3);
  EXPECT_FALSE(cursorVisible());
}

TEST_F(LineInputTest, LongTextScrollsInTheField) {
  // 40 characters allowed, 10 cells of room: the end of the text stays in view.
  WindowId narrow = openWindow(5, 5, 7, 16);
  std::string text;
  for (char c = 'a'; c <= 'o'; ++c) scriptKeys({c});
  scriptKeys({kKeyEnter});
  EXPECT_EQ(readLine(narrow, 0, 0, 40, text), 1);
  EXPECT_EQ(text, "abcdefghijklmno");
  EXPECT_EQ(screenRowText(6).substr(6, 10), "ghijklmno ");
}

TEST_F(LineInputTest, WindowNotOpenOrFieldOutside) {
  std::string text = "keep";
  scriptKeys({'a', kKeyEnter});
  EXPECT_EQ(readLine(kNoWindow, 0, 0, 10, text), 0);
  EXPECT_EQ(readLine(window, 0, 69, 10, text), 0);
  EXPECT_EQ(readLine(window, 1, 0, 10, text), 0);
  EXPECT_EQ(text, "keep");
  EXPECT_EQ(scriptLength(), 2u);
}

}  // namespace
}  // namespace kestrova
