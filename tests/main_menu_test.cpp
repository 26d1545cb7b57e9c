#include "shell/main_menu.h"

#include <gtest/gtest.h>

#include <cstring>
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

struct CapturedErrors : ErrorPresenter {
  std::vector<std::string> errors;
  void presentError(int, const std::string& message) override { errors.push_back(message); }
  void presentStatus(const char*) override {}
};

std::vector<std::string> shownOnHelp;
void takePicture() { shownOnHelp = screenRows(); }

class MainMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings = builtInDefaults();
    startHeadlessScreen();
    resetHelpContext();
    setErrorPresenter(&captured);
    selectedPlot = "<None>";
    defaultDirectory = "/plots/";
    shownOnHelp.clear();
  }
  void TearDown() override {
    clearScript();
    setHelpHook(nullptr);
    setErrorPresenter(nullptr);
    closeAllWindows();
    settings = builtInDefaults();
    selectedPlot = "<None>";
    defaultDirectory.clear();
  }
  // Runs the menu on the keys scripted so far, then quits.
  void runThenQuit() {
    scriptKeys({'q', 'y'});
    EXPECT_EQ(runMainMenu(), 1);
    EXPECT_EQ(scriptLength(), 0u);
  }
  // A panel line: its window row, from column 1 of the inside.
  static std::string panelLine(int row) { return screenRowText(6 + row).substr(32, 47); }

  CapturedErrors captured;
};

TEST_F(MainMenuTest, ThePanelShowsThePlotterAsItsLanguageNeeds) {
  struct Case {
    const char* name;
    char letter;
    int16_t rotation;
    int32_t p1X;
    std::vector<std::string> lines;  // rows 7, 9, 12 and 13 of the panel
  };
  const Case cases[] = {
      {"HPGL with scaling points", 'H', 0, 250,
       {"Interface:  HPGL", "Rotation:   No", "Default P1: 250,596", "Default P2: 10250,7796"}},
      {"HPGL without", 'H', 1, 0,
       {"Interface:  HPGL", "Rotation:   Yes", "Default P1: Not Entered", "Default P2: Not Entered"}},
      {"DM/PL", 'D', 2, 250, {"Interface:  DM/PL", "Rotation:   No", "", ""}},
      {"SPGL", 'S', 0, 250, {"Interface:  SPGL", "Rotation:   No", "", ""}},
      {"another letter reads as DM/PL", 'X', 0, 250, {"Interface:  DM/PL", "Rotation:   No", "", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings = builtInDefaults();
    settings.plotter.interfaceLetter[0] = c.letter;
    settings.plotter.rotation = c.rotation;
    if (c.p1X == 0) settings.plotter.p1X = settings.plotter.p1Y = settings.plotter.p2X =
        settings.plotter.p2Y = 0;
    drawSettingsPanel();
    const int rows[] = {7, 9, 12, 13};
    for (int i = 0; i < 4; ++i) {
      std::string line = panelLine(rows[i]).substr(4);
      line.erase(line.find_last_not_of(' ') + 1);
      EXPECT_EQ(line, c.lines[i]) << "row " << rows[i];
    }
  }
  EXPECT_EQ(panelLine(1).substr(0, 22), "Default Dir:   /plots/");
  EXPECT_EQ(panelLine(3).substr(0, 21), "Selected Plot: <None>");
  EXPECT_EQ(panelLine(10).substr(4, 15), "LowRange:   0,0");
  EXPECT_EQ(panelLine(16).substr(4, 11), "Epson FX-85");
}

TEST_F(MainMenuTest, ToggleRotationFlipsBetweenYesAndNo) {
  scriptKeys({'r', 'R'});
  runThenQuit();
  EXPECT_EQ(int{settings.plotter.rotation}, 0);
  settings.plotter.rotation = 5;
  scriptKeys({'r'});
  runThenQuit();
  EXPECT_EQ(int{settings.plotter.rotation}, 1);
}

TEST_F(MainMenuTest, ANewDefaultDirectoryEndsInASeparator) {
  struct Case {
    std::vector<int> keys;
    const char* directory;
  };
  const Case cases[] = {
      {{'/', 'p', 'l', 'o', 't', 's', kKeyEnter}, "/plots/"},
      {{'a', '/', 'b', kKeyEnter}, "a/b/"},
      {{'d', ':', '\\', 'p', '\\', kKeyEnter}, "d:\\p\\"},
      {{'/', 'x', '/', kKeyEnter}, "/x/"},
      {{kKeyEnter}, "/old/"},
      {{'/', 'x', kKeyEsc}, "/old/"},
  };
  for (const Case& c : cases) {
    defaultDirectory = "/old/";
    scriptKeys({'c'});
    for (int key : c.keys) scriptKeys({key});
    runThenQuit();
    EXPECT_EQ(defaultDirectory, c.directory);
  }
}

TEST_F(MainMenuTest, BeginContinuousPlottingOpensItsSetUp) {
  setHelpHook(takePicture);
  // F1 at the search path; then the default path, no pauses, and abort at
  // the last chance, so nothing is watched.
  scriptKeys({'b', kKeyF1, kKeyEnter, 'n', 'n', 'y'});
  runThenQuit();
  ASSERT_EQ(shownOnHelp.size(), 25u);
  EXPECT_NE(shownOnHelp[5].find(" Continuous Plotting Setup "), std::string::npos)
      << shownOnHelp[5];
  EXPECT_TRUE(captured.errors.empty());
}

TEST_F(MainMenuTest, PlotActionsWaitForAPlot) {
  // Disabled: the hot key does nothing and no error is shown.
  scriptKeys({'d'});
  runThenQuit();
  EXPECT_TRUE(captured.errors.empty());

  // With a plot: the display runs on it (and finds no such file here).
  selectedPlot = "/no-such-directory/house";
  scriptKeys({'d'});
  runThenQuit();
  ASSERT_EQ(captured.errors.size(), 1u);
  EXPECT_EQ(captured.errors[0].rfind("Plot file not found: ", 0), 0u) << captured.errors[0];
}

TEST_F(MainMenuTest, PlotInformationShowsTheReportOfTheSelectedPlot) {
  setHelpHook(takePicture);
  // Waits for a plot like the other plot actions.
  scriptKeys({'i'});
  runThenQuit();
  EXPECT_TRUE(shownOnHelp.empty());
  selectedPlot = std::string(KESTROVA_TEST_DATA) + "/acceptance/inkscape_drawing";
  settings.plotExtension[0] = '\0';
  std::strcpy(settings.plotExtension, ".plt");
  // F1 in the window takes the picture; any key closes it.
  scriptKeys({'i', kKeyF1, ' '});
  runThenQuit();
  ASSERT_EQ(shownOnHelp.size(), 25u);
  EXPECT_NE(shownOnHelp[2].find(" Plot Information "), std::string::npos) << shownOnHelp[2];
  std::string all;
  for (const std::string& row : shownOnHelp) all += row + "\n";
  EXPECT_NE(all.find("Pens used:       1 "), std::string::npos) << all;
  EXPECT_NE(all.find("Estimated time:"), std::string::npos) << all;
  EXPECT_TRUE(captured.errors.empty());
}

TEST_F(MainMenuTest, WithNobodyToAnswerTheMenuEndsAtOnce) {
  EXPECT_EQ(runMainMenu(), 1);
  EXPECT_EQ(activeWindow(), kNoWindow);
}

}  // namespace
}  // namespace kestrova
