#include "translate/translation_driver.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/error_report.h"
#include "core/settings_record.h"
#include "platform/textwin/headless_backend.h"
#include "platform/textwin/key_reader.h"
#include "platform/textwin/text_screen.h"
#include "plotlang/interpreter_state.h"
#include "plotlang/plot_stream.h"
#include "plotlang/dialect_table.h"
#include "test_support.h"
#include "translate/output_options.h"

namespace kestrova {
namespace {

using test::fileExists;
using test::filesIn;
using test::readWholeFile;
using test::writeWholeFile;

void scriptText(const char* text) {
  for (const char* p = text; *p != '\0'; ++p) scriptKeys({static_cast<unsigned char>(*p)});
}

// What F1 saw: the screen rows and the help category of the moment.
std::vector<std::string> screenAtHelp;
std::vector<int> categoriesAtHelp;
int titleAttrAtHelp = -1;  // the Output Options title's attribute
void recordHelp() {
  titleAttrAtHelp = screenAttribute(5, 35);
  screenAtHelp = test::screenRows();
  categoriesAtHelp.push_back(currentHelpCategory());
}

// What a run starts from: the selected plotter's rotation and plotting range.
FitSettings plotterFit() {
  FitSettings fit;
  fit.rotate = settings.plotter.rotation != 0;
  fit.range = {settings.plotter.lowX, settings.plotter.lowY, settings.plotter.highX,
               settings.plotter.highY};
  return fit;
}

class OutputOptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings = builtInDefaults();
    startHeadlessScreen();
    resetHelpContext();
    setHelpCategory(1);
    setHelpHook(recordHelp);
    screenAtHelp.clear();
    categoriesAtHelp.clear();
  }
  void TearDown() override {
    setHelpHook(nullptr);
    clearScript();
  }
};

TEST_F(OutputOptionsTest, AnswersSetFitRotationAndRange) {
  struct Case {
    const char* name;
    std::vector<int> keys;
    const char* low;   // typed at the low-point prompt (nullptr: not asked)
    const char* high;  // typed at the high-point prompt
    bool fit;
    bool rotation;
    int32_t lowX, lowY, highX, highY;
  } cases[] = {
      // clang-format off
      {"no fit", {'n'}, nullptr, nullptr, false, false, 0, 0, 10720, 8168},
      {"fit, plotter parameters kept", {'Y', 'N'}, nullptr, nullptr,
       true, false, 0, 0, 10720, 8168},
      {"low point entered, empty high line keeps it", {'y', 'y', 'y'}, "1000,2000", "",
       true, true, 1000, 2000, 10720, 8168},
      {"both points, not rotated", {'y', 'y', 'n'}, "-5, 7", "9000,6000",
       true, false, -5, 7, 9000, 6000},
      {"only the first number parses", {'y', 'y', 'n'}, "300 ,400", "x,1",
       true, false, 300, 0, 10720, 8168},
      {"a value beyond 32 bits is not taken", {'y', 'y', 'n'}, "99999999999,5", "",
       true, false, 0, 0, 10720, 8168},
      // clang-format on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clearScript();
    for (int k : c.keys) scriptKeys({k});
    if (c.low != nullptr) {
      scriptText(c.low);
      scriptKeys({kKeyEnter});
      scriptText(c.high);
      scriptKeys({kKeyEnter});
    }
    FitSettings fit = plotterFit();
    askOutputOptions(fit);
    EXPECT_EQ(fit.enabled, c.fit);
    EXPECT_EQ(fit.rotate, c.rotation);
    EXPECT_EQ(fit.range.lowX, c.lowX);
    EXPECT_EQ(fit.range.lowY, c.lowY);
    EXPECT_EQ(fit.range.highX, c.highX);
    EXPECT_EQ(fit.range.highY, c.highY);
    EXPECT_EQ(scriptLength(), 0u);
    EXPECT_EQ(currentHelpCategory(), 1);
    EXPECT_FALSE(cursorVisible());
    EXPECT_EQ(screenRowText(5), std::string(80, ' '));  // the window is gone
  }
}

TEST_F(OutputOptionsTest, WindowPromptsEchoesAndHelpCategories) {
  // F1 in every wait shows what stands in the window at that moment.
  scriptKeys({kKeyF1, 'x', 'y', kKeyF1, 'Y', kKeyF1, 'n', kKeyF1});
  scriptText("1,2");
  scriptKeys({kKeyEnter, kKeyF1, kKeyEnter});
  FitSettings fit = plotterFit();
  askOutputOptions(fit);
  EXPECT_EQ(categoriesAtHelp, (std::vector<int>{2, 85, 4, 39, 39}));
  EXPECT_EQ(bellCount(), 1);  // 'x' is no answer
  ASSERT_EQ(screenAtHelp.size(), 25u);
  const auto inner = [](int row) { return screenAtHelp[6 + row].substr(6, 69); };
  EXPECT_EQ(screenAtHelp[5].substr(5, 71), "\xDA" + std::string(26, '\xC4') + " Output Options " +
                                               std::string(27, '\xC4') + "\xBF");
  EXPECT_EQ(inner(1).substr(0, 36), " Scale plot to fill drawing [Y/N]? Y");
  EXPECT_EQ(inner(3).substr(0, 50), " Do you wish to modify plotter parameters [Y/N]? Y");
  EXPECT_EQ(inner(5).substr(0, 44), " Are plots to be rotated 90 degrees [Y/N]? N");
  EXPECT_EQ(inner(7).substr(0, 45), " Enter low point of plotting range [0,0]: 1,2");
  EXPECT_EQ(inner(8).substr(0, 50), " Enter high point of plotting range [10720,8168]: ");
  EXPECT_EQ(titleAttrAtHelp, int{settings.boldTextColor});
  EXPECT_EQ(fit.range.lowX, 1);
  EXPECT_EQ(fit.range.lowY, 2);
}

TEST(ScanPointPairTest, ReadsLikePercentLdCommaPercentLd) {
  struct Case {
    const char* text;
    int stored;
    int32_t x, y;
  } cases[] = {
      {"1000,2000", 2, 1000, 2000},
      {"  -3,+4", 2, -3, 4},
      {"12", 1, 12, 9},
      {"12 ,5", 1, 12, 9},
      {"12,", 1, 12, 9},
      {",5", 0, 8, 9},
      {"abc", 0, 8, 9},
      {"", 0, 8, 9},
      {"2147483647,-2147483648", 2, 2147483647, -2147483647 - 1},
      {"2147483648,1", 0, 8, 9},
      {"1,-2147483649", 1, 1, 9},
      {"7,8xyz", 2, 7, 8},
      {"- 5,1", 0, 8, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    int32_t x = 8, y = 9;
    EXPECT_EQ(scanPointPair(c.text, x, y), c.stored);
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, c.y);
  }
}

// ---- the driver ----

// Instead of the error box: remembers each error and what the screen showed.
struct RecordingPresenter : ErrorPresenter {
  struct Shown {
    int code;
    std::string message;
    std::vector<std::string> screen;
  };
  std::vector<Shown> errors;
  void presentError(int code, const std::string& message) override {
    errors.push_back({code, message, test::screenRows()});
  }
  void presentStatus(const char*) override {}
};

// Inner text of the progress window (rows 10..17, columns 15..65) on a screen.
std::string progressRow(const std::vector<std::string>& screen, int row) {
  return screen[11 + row].substr(16, 49);
}

double aspectAtHelp = 0;
void recordHelpAndAspect() {
  recordHelp();
  aspectAtHelp = settings.screenAspect;
}

const char kEarlier[] = "an earlier drawing\n";

class TranslationDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings = builtInDefaults();
    startHeadlessScreen();
    resetHelpContext();
    setHelpCategory(1);
    setHelpHook(recordHelpAndAspect);
    screenAtHelp.clear();
    categoriesAtHelp.clear();
    previous = setErrorPresenter(&presenter);
    clearLastError();
    char tmpl[] = "/tmp/kdXXXXXX";  // short enough to be shown whole in messages
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = std::string(tmpl) + "/";
    defaultDirectory = dir;
    selectedPlot = dir + "part7";
    interpreter.screenWidth = interpreter.screenHeight = 1;
    interpreter.panX = interpreter.panY = 0;
    interpreter.zoom = 1.0;
  }
  void TearDown() override {
    setErrorPresenter(previous);
    setHelpHook(nullptr);
    setZoomedPlotSender(nullptr);
    clearScript();
    std::system(("rm -rf '" + dir + "'").c_str());
  }

  // Files other than the plot itself and what the test put there.
  int temporaryFiles() {
    int count = 0;
    for (const std::string& name : filesIn(dir))
      if (name.find(".T$$") != std::string::npos) ++count;
    return count;
  }

  std::string dxf() { return dir + "part7.dxf"; }
  std::string log() { return dir + "part7.log"; }

  RecordingPresenter presenter;
  ErrorPresenter* previous = nullptr;
  std::string dir;
};

TEST_F(TranslationDriverTest, FullRunWritesTheDxfAndTheLogBesideThePlot) {
  settings.logIgnoredCommands = 1;
  writeWholeFile(dir + "part7.plt", "IN;SP1;PU;PA100,100;PD;PA200,100,200,200;VS10;PU;\n");
  EXPECT_EQ(translatePlotToDxf(), kTranslateDone);
  const std::string bytes = readWholeFile(dxf());
  EXPECT_EQ(bytes.rfind("  0\r\nSECTION\r\n  2\r\nHEADER\r\n", 0), 0u);
  EXPECT_NE(bytes.find("\r\nLINE\r\n"), std::string::npos);
  EXPECT_EQ(bytes.substr(bytes.size() - 18), "ENDSEC\r\n  0\r\nEOF\r\n");
  EXPECT_EQ(readWholeFile(log()), "Commands ignored during creation of: " + dxf() +
                                      "\nVS: VS10"
                                      "\nCompleted.\n");
  EXPECT_EQ(filesIn(dir), (std::vector<std::string>{"part7.dxf", "part7.log", "part7.plt"}));
  EXPECT_TRUE(presenter.errors.empty());
  EXPECT_EQ(currentHelpCategory(), 1);
  EXPECT_EQ(screenRowText(10), std::string(80, ' '));  // the progress window is closed
}

TEST_F(TranslationDriverTest, NamesFollowTheCaseOfThePlotExtension) {
  struct Case {
    const char* plot;
    const char* dxf;
    const char* log;
  } cases[] = {
      {"part7.plt", "part7.dxf", "part7.log"},
      {"part7.PLT", "part7.DXF", "part7.LOG"},
      {"part7.Plt", "part7.DXF", "part7.LOG"},
  };
  settings.logIgnoredCommands = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plot);
    EXPECT_EQ(dxfTargetName(dir + c.plot), dir + c.dxf);
    EXPECT_EQ(logFileName(dir + c.plot), dir + c.log);
    writeWholeFile(dir + c.plot, "PU;PA1,1;PD;PA2,2;");
    EXPECT_EQ(translatePlotToDxf(), kTranslateDone);
    EXPECT_TRUE(fileExists(dir + c.dxf));
    EXPECT_TRUE(fileExists(dir + c.log));
    std::system(("rm -f '" + dir + "'part7.*").c_str());
  }
  EXPECT_EQ(clippedPlotTargetName(), dir + "KESTRV.PLT");
}

TEST_F(TranslationDriverTest, ErrorTerminationKeepsEarlierFilesAndShowsTheCounters) {
  // The strict vocabulary stops at a command no table knows.
  struct Strict {
    Strict() { setStrictVocabulary(true); }
    ~Strict() { setStrictVocabulary(false); }
  } strict;
  settings.logIgnoredCommands = 1;
  writeWholeFile(dxf(), kEarlier);
  writeWholeFile(dir + "part7.plt", "PU;PA100,100;PD;PA200,100,200,200;ZZ;PA0,0;");
  scriptKeys({'y', kKeyEnter});  // overwrite the earlier DXF
  EXPECT_EQ(translatePlotToDxf(), kTranslateFailed);
  ASSERT_EQ(presenter.errors.size(), 1u);
  EXPECT_EQ(presenter.errors[0].code, 18);
  // The error box stands over the progress window with its counters.
  const std::vector<std::string>& screen = presenter.errors[0].screen;
  EXPECT_EQ(screen[10].substr(15, 51), "\xDA" + std::string(9, '\xC4') +
                                           " Generating ASCII DXF File... " +
                                           std::string(10, '\xC4') + "\xBF");
  EXPECT_EQ(progressRow(screen, 1),
            std::string(10, ' ') + "Commands scanned: 3" + std::string(20, ' '));
  EXPECT_EQ(progressRow(screen, 2),
            std::string(10, ' ') + "Vectors written:  2" + std::string(20, ' '));
  EXPECT_EQ(progressRow(screen, 4),
            std::string(12, ' ') + ">>> Hit Esc to abort <<<" + std::string(13, ' '));
  EXPECT_EQ(readWholeFile(dxf()), kEarlier);
  EXPECT_EQ(readWholeFile(log()),
            "Commands ignored during creation of: " + dxf() + "\nError termination.\n");
  EXPECT_EQ(temporaryFiles(), 0);
}

TEST_F(TranslationDriverTest, EscAbortsAndF1ShowsHelpWhileTheRunGoesOn) {
  settings.logIgnoredCommands = 1;
  settings.binaryDxf = 1;
  settings.screenAspect = 2.5;
  writeWholeFile(dir + "part7.plt", "PU;PA100,100;PD;PA200,100,200,200;PA300,300;");
  writeWholeFile(dxf(), kEarlier);

  // F1 first: help opens on the progress window's category, the run completes.
  scriptKeys({'y', kKeyEnter, kKeyF1});
  EXPECT_EQ(translatePlotToDxf(), kTranslateDone);
  EXPECT_EQ(categoriesAtHelp, std::vector<int>{kDxfProgressHelpCategory});
  ASSERT_EQ(screenAtHelp.size(), 25u);
  EXPECT_NE(screenAtHelp[10].find(" Generating Binary DXF File... "), std::string::npos);
  EXPECT_EQ(aspectAtHelp, 1.0);
  EXPECT_EQ(double{settings.screenAspect}, 2.5);
  EXPECT_EQ(readWholeFile(dxf()).rfind("AutoCAD Binary DXF\r\n\x1a", 0), 0u);

  // Esc after a few commands (other keys are dropped): the earlier DXF stays.
  writeWholeFile(dxf(), kEarlier);
  scriptKeys({'y', kKeyEnter, 'y', kKeyEnter, 'a', 'b', kKeyEsc});  // DXF and log overwritten
  EXPECT_EQ(translatePlotToDxf(), kTranslateAborted);
  EXPECT_EQ(readWholeFile(dxf()), kEarlier);
  EXPECT_EQ(readWholeFile(log()), "Commands ignored during creation of: " + dxf() + "\nAborted.\n");
  EXPECT_EQ(temporaryFiles(), 0);
  EXPECT_EQ(double{settings.screenAspect}, 2.5);
  EXPECT_EQ(currentHelpCategory(), 1);
  EXPECT_TRUE(presenter.errors.empty());
}

TEST_F(TranslationDriverTest, DecliningAnOverwriteCreatesNothing) {
  writeWholeFile(dir + "part7.plt", "PU;PA1,1;PD;PA2,2;");
  // The DXF: "No" is where the list starts.
  writeWholeFile(dxf(), kEarlier);
  scriptKeys({kKeyEnter});
  EXPECT_EQ(translatePlotToDxf(), kTranslateDeclined);
  EXPECT_EQ(readWholeFile(dxf()), kEarlier);
  EXPECT_EQ(filesIn(dir), (std::vector<std::string>{"part7.dxf", "part7.plt"}));

  // The log, after the DXF was allowed: the DXF's temporary file goes too.
  settings.logIgnoredCommands = 1;
  writeWholeFile(log(), kEarlier);
  scriptKeys({'y', kKeyEnter, kKeyEsc});
  EXPECT_EQ(translatePlotToDxf(), kTranslateDeclined);
  EXPECT_EQ(readWholeFile(dxf()), kEarlier);
  EXPECT_EQ(readWholeFile(log()), kEarlier);
  EXPECT_EQ(filesIn(dir), (std::vector<std::string>{"part7.dxf", "part7.log", "part7.plt"}));

  // With nobody to ask (an empty script) the answer is no.
  EXPECT_EQ(translatePlotToDxf(), kTranslateDeclined);
  EXPECT_EQ(readWholeFile(dxf()), kEarlier);
  EXPECT_TRUE(presenter.errors.empty());
}

TEST_F(TranslationDriverTest, FailuresReportTheirErrors) {
  writeWholeFile(dir + "part7.plt", "PU;PA1,1;PD;PA2,2;");
  struct Case {
    const char* name;
    void (*arrange)(const std::string& dir);
    std::vector<int> keys;
    int code;
    std::string message;            // "DIR/" stands for the test directory
    std::vector<std::string> left;  // the test directory afterwards
  } cases[] = {
      {"no plot file",
       [](const std::string& d) { std::remove((d + "part7.plt").c_str()); },
       {},
       0,
       "Plot file not found: DIR/part7.PLT",
       {}},
      {"no directory for the temporary file",
       [](const std::string& d) {
         defaultDirectory = d + "missing/";
       },
       {},
       13,
       "Can't open temp file: DIR/missing/",
       {"part7.plt"}},
      {"the DXF name is taken by a directory: refused before the question",
       [](const std::string& d) { mkdir((d + "part7.dxf").c_str(), 0755); },
       {},
       14,
       "Can't open DXF file: ",
       {"part7.dxf", "part7.plt"}},
      {"the log name is taken by a directory: no DXF is made either",
       [](const std::string& d) {
         settings.logIgnoredCommands = 1;
         mkdir((d + "part7.log").c_str(), 0755);
       },
       {},
       17,
       "Can't open ignored command log file: DIR/part7.log",
       {"part7.log", "part7.plt"}},  // and no DXF
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    presenter.errors.clear();
    c.arrange(dir);
    for (int k : c.keys) scriptKeys({k});
    EXPECT_NE(translatePlotToDxf(), kTranslateDone);
    ASSERT_EQ(presenter.errors.size(), 1u);
    EXPECT_EQ(presenter.errors[0].code, c.code);
    std::string message = c.message;
    if (const std::size_t at = message.find("DIR/"); at != std::string::npos)
      message.replace(at, 4, dir);
    EXPECT_EQ(presenter.errors[0].message.substr(0, message.size()), message);
    EXPECT_EQ(filesIn(dir), c.left);
    EXPECT_EQ(scriptLength(), 0u);
    // Put things back for the next case.
    defaultDirectory = dir;
    settings.logIgnoredCommands = 0;
    rmdir(dxf().c_str());
    rmdir(log().c_str());
    std::remove(dxf().c_str());
    writeWholeFile(dir + "part7.plt", "PU;PA1,1;PD;PA2,2;");
  }
}

// What F1 does to the plot while it is being read.
std::string plotUnderRun;
void shrinkThePlot() {
  (void)truncate(plotUnderRun.c_str(), 100);
}
void removeThePlot() {
  std::remove(plotUnderRun.c_str());
}
void replaceThePlot() {
  writeWholeFile(plotUnderRun + ".new", readWholeFile(plotUnderRun));
  std::rename((plotUnderRun + ".new").c_str(), plotUnderRun.c_str());
}

// A plot that changes size or loses its name while it is read gives a DXF of
// part of one plot or of two: the run fails and no DXF appears.
TEST_F(TranslationDriverTest, PlotChangedWhileItWasReadFailsTheRun) {
  struct Case {
    const char* name;
    HelpHook change;
    const char* reason;
  } cases[] = {
      {"shrunk", shrinkThePlot, "it changed size while it was read"},
      {"removed", removeThePlot, "it was removed while it was read"},
      {"replaced by another file", replaceThePlot, "it was removed while it was read"},
  };
  plotUnderRun = dir + "part7.plt";
  std::string plot;
  while (plot.size() < 20000) plot += "PU;PA100,100;PD;PA200,100,200,200;";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    presenter.errors.clear();
    writeWholeFile(plotUnderRun, plot);
    setHelpHook(c.change);
    scriptKeys({kKeyF1});  // read at the first command
    EXPECT_EQ(translatePlotToDxf(), kTranslateFailed);
    ASSERT_EQ(presenter.errors.size(), 1u);
    EXPECT_EQ(presenter.errors[0].code, kErrorPlotUnreadable);
    EXPECT_EQ(presenter.errors[0].message,
              "Can't read plot file: " + plotUnderRun + " \u2014 " + c.reason);
    EXPECT_FALSE(fileExists(dxf()));
    EXPECT_EQ(temporaryFiles(), 0);
  }
  // Untouched, the same plot translates.
  writeWholeFile(plotUnderRun, plot);
  setHelpHook(nullptr);
  EXPECT_EQ(translatePlotToDxf(), kTranslateDone);
}

// The viewer's zoomed runs: a view of twice the zoom shows the left half of
// the plotting range in x and its upper half in y: 0..5360 by 4084..8168.
class ZoomedRunTest : public TranslationDriverTest {
 protected:
  void SetUp() override {
    TranslationDriverTest::SetUp();
    interpreter.screenWidth = 639;
    interpreter.screenHeight = 479;
    interpreter.zoom = 2.0;
    settings.logIgnoredCommands = 1;
    writeWholeFile(dir + "part7.plt",
                   "IN;SP1;PU;PA0,4084;PD;PA5360,4084;PU;PA9000,1000;PD;PA10000,1000;"
                   "PU;PA100,5000;CI50;LBHI\x03;");
  }
  int run(TranslationOutput output) {
    PlotStream stream;
    EXPECT_EQ(stream.open((dir + "part7.plt").c_str()), 1);
    return translatePlot(stream, output, true);
  }
};

TEST_F(ZoomedRunTest, DxfClippedAndFittedIntoTheEnteredRange) {
  scriptKeys({'y', 'y', 'n'});
  scriptText("0,0");
  scriptKeys({kKeyEnter});
  scriptText("1000,1000");
  scriptKeys({kKeyEnter});
  ASSERT_EQ(run(TranslationOutput::kDxf), kTranslateDone);
  const std::string bytes = readWholeFile(dxf());
  // $LTSCALE from the entered range: 1000 / 20 x 0.001.
  EXPECT_NE(bytes.find("$LTSCALE\r\n 40\r\n0.050000\r\n"), std::string::npos);
  // The one stroke inside, fitted: (0,4084)-(5360,4084) becomes (0,0)-(1000,0).
  EXPECT_NE(bytes.find("\r\nLINE\r\n  6\r\nCONTINUOUS\r\n  8\r\n1\r\n 10\r\n0.000000\r\n"
                       " 20\r\n0.000000\r\n 11\r\n1.000000\r\n 21\r\n0.000000\r\n"),
            std::string::npos);
  EXPECT_EQ(bytes.find("\r\nLINE\r\n"), bytes.rfind("\r\nLINE\r\n"));
  // The circle and the label inside the window are kept, fitted with the
  // strokes (S = 1000 / 5360): the centre (100,5000) at (18,170), radius 9.
  EXPECT_NE(bytes.find("CIRCLE\r\n  8\r\n1\r\n 10\r\n0.018000\r\n 20\r\n0.170000\r\n"
                       " 40\r\n0.009000\r\n"),
            std::string::npos);
  EXPECT_NE(bytes.find("\r\nTEXT\r\n  8\r\n1\r\n 10\r\n0.018000\r\n 20\r\n0.170000\r\n"),
            std::string::npos);
  EXPECT_EQ(readWholeFile(log()),
            "Commands ignored during creation of: " + dxf() + "\nCompleted.\n");

  // No fit in the next run, whatever the last one did: the stroke stays as it is.
  scriptKeys({'n', 'y', kKeyEnter, 'y', kKeyEnter});  // no fit; overwrite DXF and log
  ASSERT_EQ(run(TranslationOutput::kDxf), kTranslateDone);
  const std::string unfitted = readWholeFile(dxf());
  EXPECT_NE(unfitted.find("$LTSCALE\r\n 40\r\n0.536000\r\n"), std::string::npos);
  EXPECT_NE(unfitted.find(" 10\r\n0.000000\r\n 20\r\n4.084000\r\n 11\r\n5.360000\r\n"
                          " 21\r\n4.084000\r\n"),
            std::string::npos);
  EXPECT_EQ(temporaryFiles(), 0);
}

std::vector<std::string> sentPlots;
void recordSend(const std::string& path) {
  sentPlots.push_back(path);
  // Send plot reads the finished file: it stands under its name by now.
  EXPECT_TRUE(fileExists(path));
}

TEST_F(ZoomedRunTest, ClippedPlotTakesItsNameAndIsHandedToSending) {
  sentPlots.clear();
  setZoomedPlotSender(recordSend);
  scriptKeys({'n', kKeyF1});
  ASSERT_EQ(run(TranslationOutput::kPlot), kTranslateDone);
  EXPECT_EQ(sentPlots, std::vector<std::string>{dir + "KESTRV.PLT"});
  EXPECT_EQ(categoriesAtHelp, std::vector<int>{kPlotProgressHelpCategory});
  ASSERT_EQ(screenAtHelp.size(), 25u);
  EXPECT_NE(screenAtHelp[10].find(" Generating Clipped Plot File... "), std::string::npos);
  const std::string plot = readWholeFile(dir + "KESTRV.PLT");
  EXPECT_NE(plot.find("PD"), std::string::npos) << plot;
  EXPECT_EQ(plot.find("10000"), std::string::npos) << plot;  // the stroke outside is gone
  // The log names the clipped plot.
  EXPECT_EQ(
      readWholeFile(log()).rfind("Commands ignored during creation of: " + dir + "KESTRV.PLT\n", 0),
      0u);
  EXPECT_EQ(temporaryFiles(), 0);

  // A clipped plot that cannot take its name is reported and not sent.
  sentPlots.clear();
  presenter.errors.clear();
  std::remove((dir + "KESTRV.PLT").c_str());
  mkdir((dir + "KESTRV.PLT").c_str(), 0755);
  scriptKeys({'n', 'y', kKeyEnter, 'y', kKeyEnter});  // no fit; "overwrite" it and the log
  EXPECT_EQ(run(TranslationOutput::kPlot), kTranslateFailed);
  ASSERT_EQ(presenter.errors.size(), 1u);
  EXPECT_EQ(presenter.errors[0].code, 12);
  // The path is cut to 25 characters for the message.
  EXPECT_EQ(presenter.errors[0].message,
            "Error creating zoomed plot file: /.../KESTRV.PLT \u2014 Is a directory");
  EXPECT_TRUE(sentPlots.empty());
  // The interpretation itself completed, and the log says so.
  const std::string log = readWholeFile(dir + "part7.log");
  EXPECT_EQ(log.substr(log.size() - 12), "\nCompleted.\n");
  EXPECT_EQ(temporaryFiles(), 0);
}

}  // namespace
}  // namespace kestrova
