// The main menu of the real program in an 80x25 tmux window: the screen cell
// for cell with its colours against a golden capture, the bar, quitting, the
// file picker, translating, and a plotter chosen and saved as the default.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e_support.h"
#include "screen_capture.h"

namespace kestrova::e2e {
namespace {

namespace fs = std::filesystem;

// A directory name longer than the panel shows, so that the panel's text does
// not depend on where the test's temporary directory is.
const char* const kLongName = "a-name-longer-than-thirty-chars";

class MainMenuRun : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!haveTmux()) GTEST_SKIP() << "tmux is not installed";
    ASSERT_FALSE(dir.path.empty());
    work = dir.file(kLongName) + "/plots";
    fs::create_directories(work);
    for (const char* plot : {"house.plt", "plan_dmpl.plt", "rosette_pe.plt"})
      fs::copy_file(std::string(KESTROVA_SOURCE_DIR) + "/data/samples/" + plot, work + "/" + plot);
  }

  // A copy of the program with its data files in a directory of its own;
  // `emulationFile` replaces the shipped KESTRV.EMU when given.
  std::string copyOfProgram(const std::string& emulationFile = "") {
    const std::string bin = dir.file("bin");
    const std::string exe = copyOfProgramIn(bin);
    if (!emulationFile.empty()) writeWholeFile(bin + "/KESTRV.EMU", emulationFile);
    return exe;
  }

  // Starts `exe` in the plots' directory in a fresh window and leaves the
  // opening page for the main menu.
  void start(const std::string& exe = KESTROVA_EXE) {
    session = std::make_unique<TmuxSession>(dir.path);
    std::string pane;
    ASSERT_TRUE(startAtMainMenu(*session, dir.file("run.sh"), work, exe, "Current Settings", pane))
        << pane;
  }

  Screen screen() { return parseScreen(session->paneWithColours()); }

  // The screen row of the main menu's bar (the highlight, cyan behind black),
  // -1 when it is not on the menu.
  int barRow() {
    const Screen s = screen();
    for (int row = 4; row <= 23; ++row)
      if (s[row][1].bg == 3 && s[row][1].fg == 0 && s[row][28].bg == 3) return row;
    return -1;
  }
  bool barReaches(int row) {
    return waitUntil([&] { return barRow() == row; });
  }

  // Opens "Select Plot File" and chooses `steps` to the right of "../".
  void selectPlot(int steps, const std::string& shown) {
    session->sendKeys("s");
    ASSERT_TRUE(session->waitFor("house.plt")) << session->pane();
    for (int i = 0; i < steps; ++i) session->sendKeys("Right");
    session->sendKeys("Enter");
    ASSERT_TRUE(session->waitFor("Selected Plot: " + shown)) << session->pane();
  }

  void quit() {
    session->sendKeys("q");
    ASSERT_TRUE(session->waitFor("Really quit Kestrova?")) << session->pane();
    session->sendKeys("y");
    ASSERT_TRUE(session->waitFor("EXIT=0")) << session->pane();
  }

  TempDir dir;
  std::string work;
  std::unique_ptr<TmuxSession> session;
};

TEST_F(MainMenuRun, TheMainScreenStandsWhereItShould) {
  start();
  const Screen s = screen();
  // The places that matter, named here so that a change shows what moved.
  EXPECT_EQ(cellsAt(s, 1, 1, 78).find("Kestrova " KESTROVA_VERSION), 13u);
  EXPECT_EQ(cellsAt(s, 3, 9, 11), " Main Menu ");
  EXPECT_EQ(cellsAt(s, 24, 9, 13), " F1 for Help ");
  const char* const items[] = {"Change Default Directory", "Select Plot File",
                               "Send Plot to Plotter",     "Display Plot on Screen",
                               "Translate plot to DXF",    "Select Plotter Emulation",
                               "Set Operating Parameters", "Toggle Rotation",
                               "Begin Continuous Plotting", "Quit Kestrova"};
  for (int i = 0; i < 10; ++i) {
    const std::string item = items[i];
    EXPECT_EQ(cellsAt(s, 5 + 2 * i, 1, static_cast<int>(item.size())), item);
  }
  EXPECT_EQ(cellsAt(s, 5, 46, 18), " Current Settings ");
  EXPECT_EQ(cellsAt(s, 7, 32, 26), "Default Dir:   /.../plots/");
  EXPECT_EQ(cellsAt(s, 9, 32, 21), "Selected Plot: <None>");
  EXPECT_EQ(cellsAt(s, 12, 36, 18), "Model:      HP7475");
  EXPECT_EQ(cellsAt(s, 22, 36, 11), "Epson FX-85");
  // The bar on the first item; the plot actions greyed (unselectableColor 1).
  EXPECT_EQ(barRow(), 5);
  EXPECT_EQ(s[9][1].fg, 1);
  // Hot keys in boldTextColor, the capital where there is one: the S of
  // "Select Plot File", the E of "Emulation".
  EXPECT_EQ(s[7][1].fg, 11);
  EXPECT_EQ(s[7][2].fg, 3);
  EXPECT_EQ(s[15][16].ch, "E");
  EXPECT_EQ(s[15][16].fg, 11);

  expectGolden(goldenText(s, "The main screen"), "main_menu.golden");
  quit();
}

TEST_F(MainMenuRun, TheBarSkipsThePlotActionsUntilAPlotIsChosen) {
  start();
  ASSERT_TRUE(barReaches(5));
  session->sendKeys("Down");
  ASSERT_TRUE(barReaches(7));
  session->sendKeys("Down");
  EXPECT_TRUE(barReaches(15)) << "the bar stopped on a plot action";
  session->sendKeys("Up");
  EXPECT_TRUE(barReaches(7));
  // A hot key of a disabled item does nothing either.
  session->sendKeys("t");
  session->sendKeys("Down");
  EXPECT_TRUE(barReaches(15));

  selectPlot(2, "/.../plots/house");
  ASSERT_TRUE(barReaches(7));
  session->sendKeys("Down");
  EXPECT_TRUE(barReaches(9));
  session->sendKeys("Down");
  EXPECT_TRUE(barReaches(11));
  session->sendKeys("Down");
  EXPECT_TRUE(barReaches(13));
  quit();
}

TEST_F(MainMenuRun, EscAndNoBringTheMenuBackAndOnlyYesQuits) {
  start();
  // Esc leaves the menu and it is built afresh: the bar is back on top.
  session->sendKeys("Down");
  ASSERT_TRUE(barReaches(7));
  session->sendKeys("Escape");
  ASSERT_TRUE(barReaches(5));
  for (const char* leave : {"Escape", "Enter", "n"}) {
    SCOPED_TRACE(leave);
    session->sendKeys("q");
    ASSERT_TRUE(session->waitFor("Really quit Kestrova?")) << session->pane();
    session->sendKeys(leave);
    ASSERT_TRUE(session->waitForGone("Really quit Kestrova?")) << session->pane();
    ASSERT_TRUE(session->waitFor("Current Settings")) << session->pane();
    EXPECT_EQ(session->pane().find("EXIT="), std::string::npos);
  }
  quit();
  EXPECT_EQ(session->pane().find("Current Settings"), std::string::npos);
}

// A left click at a screen cell (0-based), as an xterm reports it.
std::string leftClickAt(int row, int column) {
  const std::string at = std::to_string(column + 1) + ";" + std::to_string(row + 1);
  return "-l " + shellQuote("\x1b[<0;" + at + "M\x1b[<0;" + at + "m");
}

TEST_F(MainMenuRun, TheMouseChoosesItemsButNotTheDisabledOnes) {
  start();
  session->sendKeys(leftClickAt(9, 3));  // "Send Plot to Plotter", greyed
  session->sendKeys(leftClickAt(23, 3));  // "Quit Kestrova"
  ASSERT_TRUE(session->waitFor("Really quit Kestrova?")) << session->pane();
  EXPECT_EQ(session->pane().find("You must select a plot file first"), std::string::npos)
      << session->pane();
  session->sendKeys(leftClickAt(11, 53));  // "Yes"
  ASSERT_TRUE(session->waitFor("EXIT=0")) << session->pane();
}

TEST_F(MainMenuRun, TheParameterMenuReturnsToTheMainScreenBuiltAfresh) {
  start();
  session->sendKeys("p");
  ASSERT_TRUE(session->waitFor("Screen Aspect Correction")) << session->pane();
  session->sendKeys("Escape");
  ASSERT_TRUE(session->waitForGone("Screen Aspect Correction")) << session->pane();
  ASSERT_TRUE(session->waitFor("Current Settings")) << session->pane();
  EXPECT_TRUE(barReaches(5));
  quit();
}

TEST_F(MainMenuRun, APlotChosenInThePickerIsTranslatedFromTheMenu) {
  start();
  selectPlot(2, "/.../plots/house");
  session->sendKeys("t");
  const std::string dxf = work + "/house.dxf";
  ASSERT_TRUE(waitUntil([&] { return test::fileExists(dxf); })) << session->pane();
  ASSERT_TRUE(session->waitFor("Main Menu")) << session->pane();
  EXPECT_NE(readWholeFile(dxf).find("ENTITIES"), std::string::npos);
  if (test::ezdxfAvailable()) {
    int status = -1;
    const std::string report = test::runTestTool("check_dxf.py " + shellQuote(dxf), &status);
    EXPECT_EQ(status, 0) << report;
  }
  quit();
}

// Inkscape's and hp2xx's extensions: Tab shows all plot files, and the file
// chosen there is the one translated (not NAME.PLT).
TEST_F(MainMenuRun, APlotOfAnotherExtensionIsChosenInAllPlotFilesAndTranslated) {
  fs::create_directories(work + "/inkscape");
  fs::copy_file(work + "/house.plt", work + "/inkscape/tiger.hpgl");
  start();
  session->sendKeys("s");
  ASSERT_TRUE(session->waitFor("Tab: All plot files")) << session->pane();
  session->sendKeys("i Enter");
  ASSERT_TRUE(session->waitFor("/inkscape/*.PLT")) << session->pane();
  session->sendKeys("Tab");
  ASSERT_TRUE(session->waitFor("tiger.hpgl")) << session->pane();
  EXPECT_NE(session->pane().find("/inkscape/ [All plot files]"), std::string::npos) << session->pane();
  session->sendKeys("t Enter");
  ASSERT_TRUE(session->waitFor("inkscape/tiger ")) << session->pane();
  session->sendKeys("t");
  const std::string dxf = work + "/inkscape/tiger.dxf";
  ASSERT_TRUE(waitUntil([&] { return test::fileExists(dxf); })) << session->pane();
  ASSERT_TRUE(session->waitFor("Main Menu")) << session->pane();
  EXPECT_NE(readWholeFile(dxf).find("ENTITIES"), std::string::npos);
  quit();
}

TEST_F(MainMenuRun, APlotterSavedAsTheDefaultIsThereAfterARestart) {
  const std::string exe = copyOfProgram();
  start(exe);
  session->sendKeys("e");
  ASSERT_TRUE(session->waitFor("Model           Size Rotation Interface")) << session->pane();
  // The bar starts on HP7475, the plotter selected; two down is HP7470A A4.
  session->sendKeys("Down");
  session->sendKeys("Down");
  session->sendKeys("Enter");
  ASSERT_TRUE(session->waitFor("Save changes as defaults?")) << session->pane();
  // The panel shows the choice before the question is answered (the part
  // of it the question leaves in view).
  EXPECT_NE(session->pane().find("HighRange:  10900,7650"), std::string::npos) << session->pane();
  session->sendKeys("Down");
  session->sendKeys("Enter");
  ASSERT_TRUE(session->waitForGone("Save changes as defaults?")) << session->pane();
  ASSERT_TRUE(session->waitFor("Size:       A4")) << session->pane();
  EXPECT_EQ(session->pane().find("Unable to update"), std::string::npos) << session->pane();
  quit();

  start(exe);
  const std::string screen = session->pane();
  EXPECT_NE(screen.find("Model:      HP7470A"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Size:       A4"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Default P1: 250,279"), std::string::npos) << screen;
  quit();
}

TEST_F(MainMenuRun, ADmplPlotterChosenMakesTheTranslationReadDmpl) {
  const std::string exe = copyOfProgram(
      "HP7475 H A 0 0 0 10720 8168 250 596 10250 7796\n"
      "DMP-29 D A 0 0 0 10000 7500\n");
  start(exe);
  selectPlot(3, "/.../plots/plan_dmpl");
  // Read as HPGL, the DM/PL plot stops at its first command.
  session->sendKeys("t");
  ASSERT_TRUE(session->waitFor("Unrecognized plot command: ")) << session->pane();
  session->sendKeys("Enter");
  ASSERT_TRUE(session->waitForGone("Unrecognized plot command: ")) << session->pane();
  EXPECT_FALSE(test::fileExists(work + "/plan_dmpl.dxf"));

  session->sendKeys("e");
  ASSERT_TRUE(session->waitFor("DMP-29")) << session->pane();
  session->sendKeys("Down");
  session->sendKeys("Enter");
  ASSERT_TRUE(session->waitFor("Save changes as defaults?")) << session->pane();
  session->sendKeys("Enter");  // No
  ASSERT_TRUE(session->waitFor("Interface:  DM/PL")) << session->pane();
  // No scaling points are shown for a DM/PL plotter.
  EXPECT_EQ(session->pane().find("Default P1"), std::string::npos) << session->pane();

  session->sendKeys("t");
  const std::string dxf = work + "/plan_dmpl.dxf";
  ASSERT_TRUE(waitUntil([&] { return test::fileExists(dxf); })) << session->pane();
  ASSERT_TRUE(session->waitFor("Main Menu")) << session->pane();
  EXPECT_EQ(session->pane().find("Unrecognized plot command: "), std::string::npos);
  EXPECT_NE(readWholeFile(dxf).find("CIRCLE"), std::string::npos);
  quit();
}

}  // namespace
}  // namespace kestrova::e2e
