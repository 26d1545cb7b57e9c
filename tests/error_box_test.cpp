#include "ui/error_box.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/settings_record.h"
#include "platform/textwin/headless_backend.h"
#include "platform/textwin/key_reader.h"
#include "platform/textwin/text_screen.h"

namespace kestrova {
namespace {

struct Seen {
  int category;
  std::string messageRow;  // screen row 9 while help was open
};
std::vector<Seen> helpCalls;

void recordingHelp() {
  helpCalls.push_back({currentHelpCategory(), screenRowText(9)});
  readKey();  // the viewer's own wait: Esc leaves it
}

class ErrorBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings = builtInDefaults();
    startHeadlessScreen();
    resetHelpContext();
    helpCalls.clear();
    setHelpHook(recordingHelp);
    installErrorBox();
  }
  void TearDown() override {
    removeErrorBox();
    setHelpHook(nullptr);
  }
  static std::string row(int r) { return screenRowText(r); }
};

// Watches the screen while the box waits: the first key read runs this hook.
std::vector<std::string> boxRows;
int boxAttr = -1;
std::vector<int> boxAttrs;  // frame corner, title, message, prompt, inside blank
void snapshotHelp() {
  for (int r = 7; r <= 13; ++r) boxRows.push_back(screenRowText(r));
  boxAttr = screenAttribute(9, 10);
  boxAttrs = {screenAttribute(7, 1), screenAttribute(7, 30), screenAttribute(9, 30),
              screenAttribute(11, 30), screenAttribute(10, 2)};
  readKey();
}

TEST_F(ErrorBoxTest, DrawsTheBoxAndWaitsForOneKey) {
  setHelpHook(snapshotHelp);
  boxRows.clear();
  scriptKeys({kKeyF1, kKeyEsc, 'x', 'y'});
  showError(4);
  ASSERT_EQ(boxRows.size(), 7u);
  EXPECT_EQ(boxRows[0].substr(1, 78), "\xDA" + std::string(22, '\xC4') +
                                          " Error!!! Bad News!!! Bummer!!! " +
                                          std::string(22, '\xC4') + "\xBF");
  // Code 4 with no detail shows the message alone, centred in the 76 columns.
  EXPECT_EQ(boxRows[2].substr(2, 76), std::string(20, ' ') + "You must select a plot file first!!" +
                                          std::string(21, ' '));
  const std::string prompt = ">>> Press any key to continue (or F1 for more info) <<<";
  EXPECT_EQ(boxRows[4].substr(2, 76), std::string(10, ' ') + prompt + std::string(11, ' '));
  EXPECT_EQ(boxRows[6].substr(1, 1), "\xC0");
  EXPECT_EQ(boxAttr, settings.errorTextColor);
  EXPECT_EQ(bellCount(), 1);
  // One key ('x') closed the box; 'y' is left for whoever reads next.
  EXPECT_EQ(scriptLength(), 1u);
  EXPECT_EQ(row(9), std::string(80, ' '));
  EXPECT_EQ(lastErrorCode(), 4);
}

TEST_F(ErrorBoxTest, FrameTitleAndTextInTheErrorColour) {
  settings.errorTextColor = 0x4F;
  setHelpHook(snapshotHelp);
  boxRows.clear();
  scriptKeys({kKeyF1, kKeyEnter});
  showError(7);
  EXPECT_EQ(boxAttrs, std::vector<int>(5, 0x4F));
}

TEST_F(ErrorBoxTest, F1OpensHelpOnTheErrorsCategoryAndTheBoxStillWaits) {
  setHelpCategory(1);
  scriptKeys({kKeyF1, kKeyEsc /* leaves help */, kKeyF1, kKeyEsc, 'k', 'z'});
  showError(10, "PART7.PLT");
  ASSERT_EQ(helpCalls.size(), 2u);
  EXPECT_EQ(helpCalls[0].category, 63);
  EXPECT_EQ(helpCalls[1].category, 63);
  EXPECT_NE(helpCalls[0].messageRow.find("Can't delete plotfile: PART7.PLT"), std::string::npos);
  EXPECT_EQ(scriptLength(), 1u);  // 'k' dismissed the box, 'z' is still there
  EXPECT_EQ(currentHelpCategory(), 1);
}

TEST_F(ErrorBoxTest, KeysTypedBeforeTheBoxDoNotDismissIt) {
  scriptTypeAhead({kKeyEnter, ' ', kKeyEsc});
  scriptKeys({kKeyF1, kKeyEsc, 'k'});
  showError(0, "A.PLT");
  ASSERT_EQ(helpCalls.size(), 1u);  // the box waited past the three typed-ahead keys
  EXPECT_EQ(helpCalls[0].category, 53);
  EXPECT_EQ(scriptLength(), 0u);
}

TEST_F(ErrorBoxTest, AnyMouseButtonDismisses) {
  // Regression: the middle button was passed over as if it were no key.
  for (MouseButton button : {MouseButton::kLeft, MouseButton::kMiddle, MouseButton::kRight}) {
    SCOPED_TRACE(static_cast<int>(button));
    clearScript();
    scriptMouse(InputKind::kMouseRelease, 0, 0, button);  // a release alone is no press
    scriptClick(0, 0, button);
    scriptKeys({'z'});
    showError(2);
    EXPECT_EQ(scriptLength(), 2u);  // the press closed it; its release and 'z' remain
  }
}

TEST_F(ErrorBoxTest, BoxRestoresTheScreenAndCursor) {
  WindowId w = openWindow(5, 5, 15, 60);
  writeText(w, 3, 3, "under the box");
  showCursor(true);
  const std::string before = row(9);
  scriptKeys({kKeyEnter});
  showError(18, "XY");
  EXPECT_EQ(row(9), before);
  EXPECT_TRUE(cursorVisible());
  EXPECT_EQ(activeWindow(), w);
}

TEST(FitErrorLine, LongDetailsAreCutInTheirMiddle) {
  const std::string msg = "Plot file not found: ";  // 21 characters
  struct Case {
    std::string detail;
    std::string shown;
  } cases[] = {
      {"C:\\PLOTS\\A.PLT", msg + "C:\\PLOTS\\A.PLT"},
      {std::string(55, 'd'), msg + std::string(55, 'd')},  // exactly 76
      {std::string(20, 'a') + std::string(36, 'b') + "END.PLT",
       msg + std::string(17, 'a') + "..." + std::string(28, 'b') + "END.PLT"},
  };
  for (const Case& c : cases) {
    std::string line = fitErrorLine(0, msg + c.detail);
    EXPECT_EQ(line, c.shown) << c.detail;
    EXPECT_LE(line.size(), 76u);
  }
  // A message that is not the code's own is cut as a whole.
  EXPECT_EQ(fitErrorLine(0, std::string(100, 'z')),
            std::string(24, 'z') + "..." + std::string(49, 'z'));
  EXPECT_EQ(fitErrorLine(4, "short", 3), "sho");
  // A system's reason stays whole, its dash the frame line's glyph; the path gives way.
  const std::string reason = " \u2014 Permission denied";
  EXPECT_EQ(fitErrorLine(13, "Can't open temp file: /x/" + reason),
            "Can't open temp file: /x/ \xC4 Permission denied");
  const std::string line =
      fitErrorLine(13, "Can't open temp file: /" + std::string(70, 'd') + "/" + reason);
  EXPECT_EQ(line.size(), 76u);
  EXPECT_EQ(line.substr(line.size() - 21), "/ \xC4 Permission denied");
  EXPECT_NE(line.find("..."), std::string::npos);
}

TEST_F(ErrorBoxTest, LongDetailStaysInsideTheBox) {
  setHelpHook(snapshotHelp);
  boxRows.clear();
  std::string path = "/home/user/plots/" + std::string(60, 'q') + "/final-part.plt";
  scriptKeys({kKeyF1, kKeyEnter});
  showError(0, path.c_str());
  ASSERT_EQ(boxRows.size(), 7u);
  EXPECT_EQ(boxRows[2].substr(2, 21), "Plot file not found: ");
  EXPECT_EQ(boxRows[2].substr(78 - 14, 14), "final-part.plt");
  EXPECT_EQ(boxRows[2][78], '\xB3');
}

TEST_F(ErrorBoxTest, StatusWindowOpensReplacesAndCloses) {
  showStatus("Wait a sec... Updating EXE File...");
  EXPECT_EQ(row(8).substr(8, 65), "\xDA" + std::string(27, '\xC4') + " Status " +
                                      std::string(28, '\xC4') + "\xBF");
  EXPECT_EQ(screenAttribute(8, 37), settings.boldTextColor);
  EXPECT_EQ(screenAttribute(8, 8), settings.menuGraphicsColor);
  EXPECT_EQ(row(9).substr(9, 63), std::string(14, ' ') + "Wait a sec... Updating EXE File..." +
                                      std::string(15, ' '));
  EXPECT_EQ(screenAttribute(9, 30), settings.normalTextColor);

  // A later window covers it; a second text brings it forward and replaces
  // the first without a second window.
  WindowId other = openWindow(5, 20, 15, 60);
  showStatus("Hang on, Loading printer library...");
  EXPECT_EQ(row(9).substr(9, 63), std::string(14, ' ') + "Hang on, Loading printer library..." +
                                      std::string(14, ' '));
  EXPECT_NE(activeWindow(), other);
  closeWindow(other);
  showStatus("");
  EXPECT_EQ(row(9), std::string(80, ' '));
  EXPECT_EQ(row(8), std::string(80, ' '));
  EXPECT_EQ(activeWindow(), kNoWindow);
  showStatus("");  // no window open: nothing happens
  EXPECT_EQ(row(9), std::string(80, ' '));
}

bool suspendedInHelp = true;
void noteSuspension() {
  suspendedInHelp = textScreenSuspended();
  readKey();
}

TEST_F(ErrorBoxTest, ShownEvenWhileTheGraphicsOwnTheTerminal) {
  setHelpHook(noteSuspension);
  suspendTextScreen();
  scriptKeys({kKeyF1, kKeyEsc, kKeyEnter});
  showError(27);
  EXPECT_FALSE(suspendedInHelp);
  EXPECT_TRUE(textScreenSuspended());
  resumeTextScreen();
}

TEST_F(ErrorBoxTest, WithoutTheBoxErrorsGoToStandardError) {
  removeErrorBox();
  testing::internal::CaptureStderr();
  showError(0, "NAME.PLT");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "kestrova: Plot file not found: NAME.PLT\n");
  EXPECT_EQ(row(9), std::string(80, ' '));
}

}  // namespace
}  // namespace kestrova
