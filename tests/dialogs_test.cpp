#include "ui/dialogs.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/error_report.h"
#include "core/settings_record.h"
#include "platform/textwin/headless_backend.h"
#include "platform/textwin/key_reader.h"
#include "platform/textwin/text_screen.h"
#include "platform/textwin/text_window.h"
#include "test_support.h"

namespace kestrova {
namespace {

using test::screenRows;
using test::TempDir;

std::vector<std::string> picture;
int titleAttr = -1;
int categoryInDialog = -1;
void onHelp() {
  picture = screenRows();
  titleAttr = screenAttribute(10, 40);
  categoryInDialog = currentHelpCategory();
}

class DialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings = builtInDefaults();
    startHeadlessScreen();
    resetHelpContext();
    setHelpHook(onHelp);
    picture.clear();
    ASSERT_FALSE(tmp.path.empty());
    dir = tmp.path + "/";
    existing = dir + "PART7.DXF";
    FILE* f = std::fopen(existing.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  void TearDown() override {
    setHelpHook(nullptr);
    clearScript();
  }
  TempDir tmp{"kd"};
  std::string dir, existing;
};

TEST_F(DialogsTest, ConfirmOverwriteAnswers) {
  struct Case {
    const char* name;
    std::vector<int> keys;
    bool overwrite;
  };
  const Case cases[] = {
      {"enter takes the first answer, No", {kKeyEnter}, false},
      {"Y moves to Yes, Enter chooses it", {'y', kKeyEnter}, true},
      {"down to Yes", {kKeyDown, kKeyEnter}, true},
      {"esc", {kKeyEsc}, false},
      {"nobody answers", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setHelpCategory(5);
    for (int k : c.keys) scriptKeys({k});
    EXPECT_EQ(confirmOverwrite(5, 3, 0x70, existing), c.overwrite);
    EXPECT_EQ(currentHelpCategory(), 5);
    EXPECT_EQ(activeWindow(), kNoWindow);
    EXPECT_EQ(scriptLength(), 0u);
  }
}

TEST_F(DialogsTest, ConfirmOverwriteWindow) {
  setHelpCategory(5);
  scriptKeys({kKeyF1, kKeyEsc});
  confirmOverwrite(5, 3, 0x70, existing);
  ASSERT_FALSE(picture.empty());
  EXPECT_EQ(categoryInDialog, kOverwriteHelpCategory);
  EXPECT_NE(picture[10].find(" File Already Exists! "), std::string::npos) << picture[10];
  EXPECT_EQ(titleAttr, 12);
  // Inner row 1, column 1 of the window on rows 10..15, columns 8..72.
  const std::string question = "OK to overwrite file: " + existing + "? ";
  ASSERT_LT(existing.size(), 34u);
  EXPECT_EQ(picture[12].substr(10, question.size()), question);
  EXPECT_EQ(picture[12].substr(67, 5), "\xB3No \xB3");
  EXPECT_EQ(picture[13].substr(67, 5), "\xB3Yes\xB3");
  // The window's corners on rows 10 and 15, columns 8 and 72; the list's on
  // rows 11 and 14, columns 67 and 71; the title centred.
  EXPECT_EQ(picture[10][8], '\xDA');
  EXPECT_EQ(picture[15][72], '\xD9');
  EXPECT_EQ(picture[11].substr(67, 5), "\xDA\xC4\xC4\xC4\xBF");
  EXPECT_EQ(picture[14].substr(67, 5), "\xC0\xC4\xC4\xC4\xD9");
  EXPECT_EQ(picture[10].find(" File Already Exists! "), 8u + (65u - 22u) / 2);

  // A long path is shortened so that the whole question stays left of the answers.
  const std::string longPath = dir + "a/very/deep/directory/tree/of/plots/PART7.DXF";
  ASSERT_EQ(
      system(
          ("mkdir -p " + dir + "a/very/deep/directory/tree/of/plots && touch " + longPath).c_str()),
      0);
  scriptKeys({kKeyF1, kKeyEsc});
  confirmOverwrite(5, 3, 0x70, longPath);
  const std::string shortened = "OK to overwrite file: /.../tree/of/plots/PART7.DXF? ";
  const size_t at = picture[12].find(shortened);
  ASSERT_NE(at, std::string::npos) << picture[12];
  EXPECT_LE(at + shortened.size(), 67u);
  ASSERT_EQ(system(("rm -rf " + dir + "a").c_str()), 0);
}

TEST_F(DialogsTest, ConfirmOverwriteOfANewFileAsksNothing) {
  scriptKeys({kKeyEsc});
  EXPECT_TRUE(confirmOverwrite(5, 3, 0x70, dir + "NEW.DXF"));
  EXPECT_EQ(scriptLength(), 1u);
}

TEST_F(DialogsTest, AskYesOrNo) {
  struct Case {
    const char* name;
    std::vector<int> keys;
    bool yes;
    const char* echo;
    int bells;
  };
  const Case cases[] = {
      {"Y", {'Y'}, true, "Y", 0},
      {"y echoes upper case", {'y'}, true, "Y", 0},
      {"N", {'N'}, false, "N", 0},
      {"n", {'n'}, false, "N", 0},
      {"other keys ring and are ignored", {'x', kKeyEnter, kKeyEsc, kKeyDown, 'y'}, true, "Y", 4},
      {"nobody answers", {}, false, " ", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    startHeadlessScreen();
    const WindowId w = openWindow(5, 5, 9, 60, Frame::kSingle, 5, 3);
    writeText(w, 1, 1, "Save defaults? ");
    for (int k : c.keys) scriptKeys({k});
    EXPECT_EQ(askYesOrNo(), c.yes);
    EXPECT_EQ(std::string(1, static_cast<char>(windowCell(w, 1, 16).ch)), c.echo);
    EXPECT_EQ(bellCount(), c.bells);
    EXPECT_EQ(scriptLength(), 0u);
  }
}

}  // namespace
}  // namespace kestrova
