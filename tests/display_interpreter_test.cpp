// The display interpreter drawing into the off-screen framebuffer: what each
// command draws, its errors, Esc and F1 between commands, and golden images
// of the sample plots and of fixtures that use every drawing command.
#include "display/display_interpreter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "display/graphics_startup.h"
#include "display/plot_drawing.h"
#include "display_test_support.h"
#include "pen_on_paper_cases.h"
#include "platform/graphics/png_file.h"
#include "platform/textwin/headless_backend.h"
#include "platform/textwin/key_reader.h"
#include "platform/textwin/text_screen.h"
#include "test_support.h"

namespace kestrova {
namespace {

using test::DisplaySettings;
using test::drawPlotText;
using test::openInitialView;
using test::goldenPlots;
using test::GoldenPlot;

// Plotter units of the built-in HP7475 (0..10720 x 0..8168) on the VGA screen.
int screenX(int x) { return static_cast<int>(x * 639.0 / 10720.0); }
int screenY(int y) { return static_cast<int>(479.0 - y * 479.0 / 8168.0); }

int pixel(int x, int y) { return graphicsScreen().getPixel(x, y); }

int inkCount() {
  const Framebuffer& fb = graphicsScreen();
  int n = 0;
  for (int y = 0; y <= fb.maxY(); ++y)
    for (int x = 0; x <= fb.maxX(); ++x) n += fb.getPixel(x, y) != 0;
  return n;
}

TEST(DisplayInterpreterTest, StrokesGoWhereTheMappingPutsThemInThePensColour) {
  DisplaySettings s;
  openInitialView();
  ASSERT_EQ(drawPlotText("IN;SP1;PU0,0;PD1000,0,1000,1000;"), kDisplayDone);
  const int pen1 = colourForPen(1, 15);
  EXPECT_EQ(pixel(screenX(500), screenY(0)), pen1);
  EXPECT_EQ(pixel(screenX(1000), screenY(500)), pen1);
  EXPECT_EQ(pixel(screenX(500), screenY(500)), 0);
  EXPECT_EQ(interpreter.plotX, 1000);
  EXPECT_EQ(interpreter.plotY, 1000);
}

TEST(DisplayInterpreterTest, CommandsLeaveTheStateAsAPlotterWould) {
  struct Case {
    const char* name;
    char letter;
    const char* plot;
    int32_t plotX, plotY;
    int selectedPen;
  };
  const Case cases[] = {
      {"two pairs after PA", 'H', "PD;PA10,20,30,40;", 30, 40, 1},
      {"relative steps", 'H', "PA100,100;PR;PD10,10,10,0;", 120, 110, 1},
      {"SP without a pen", 'H', "SP;", 0, 0, 255},
      {"DM/PL P12: pen 1, then 2 starts a pair", 'D', "P12 300 ", 2, 300, 1},
      // A plotter does not draw a command's parameters (the design read DS1,2 as a move).
      {"SPGL DS takes its numbers along", 'S', "DS1,2;MR5,5;", 5, 5, 1},
      {"DM/PL V takes its numbers along", 'D', "V3 U 7,8 ", 7, 8, 1},
      {"a sign starts a new number", 'H', "PA10-20;", 10, -20, 1},
      {"a relative polygon closes", 'H', "PA100,100;PR;PD0.4,0,0.4,0,-0.8,0;", 100, 100, 1},
      {"HPGL AA takes an absolute centre in relative mode", 'H',
       "PA1000,0;PR;PD;AA0,0,90;", 0, 1000, 1},
      {"AR takes a relative centre", 'H', "PA1000,0;PD;AR-1000,0,90;", 0, 1000, 1},
      {"a label moves the pen on by its characters", 'H', "PA0,0;SI;LBab\x03", 342, 0, 1},
      {"CP moves by character spaces and lines", 'H', "PA0,0;CP2,1;", 342, 300, 1},
      {"an LO2 label ends level with its origin", 'H', "PA1000,1000;LO2;LBab\x03", 1342, 1000, 1},
      {"an LO4 label takes the pen back", 'H', "PA1000,1000;LO4;LBab\x03", 1000, 1000, 1},
      {"CP goes on from the label's last line", 'H', "PA100,1000;LBa\r\nb\x03" "CP;", 100, 400,
       1},
      {"IN puts the scaling back", 'H', "SC0,10,0,10;IN;PA5,5;", 5, 5, 1},
      {"DF plots absolute again", 'H', "PA100,100;PR;DF;PD10,10;", 10, 10, 1},
      {"SPGL MA and DA", 'S', "MA100,100;DA200,200;", 200, 200, 1},
      {"SPGL home", 'S', "MA500,500;HO;", 0, 0, 1},
      {"arc ends where a plotter's pen ends", 'H', "PA1000,0;PD;AA0,0,90;", 0, 1000, 1},
      {"a pen-up arc moves along it", 'H', "PA1000,0;AA0,0,180;", -1000, 0, 1},
      {"ticks come back to where they were made", 'H', "PA300,400;XT;YT;", 300, 400, 1},
      {"DT; keeps the default terminator", 'H', "DT;LBab\x03PA5000,6000;", 5000, 6000, 1},
      {"DT sets the terminator, its mode read past", 'H', "DT*,1;LBab*PA5000,6000;", 5000,
       6000, 1},
      {"DT mode 0 draws the terminator too", 'H', "PA0,0;DT*,0;LBab*", 513, 0, 1},
      {"DR turns labels by P2 - P1", 'H', "PA0,0;DR0.72,1;LBa\x03", 121, 121, 1},
      {"ES adds to the step between characters", 'H', "PA0,0;ES1;LBab\x03", 684, 0, 1},
      {"ES adds to the step between lines", 'H', "PA0,0;ES0,1;CP;", 0, -600, 1},
      // DV1: origin 3 goes on two lines down (DV1,1: a line to the right,
      // then a line down), origin 1 takes the pen back; CP's spaces go down,
      // its lines against the line feed (right).
      {"a DV1 label of origin 3 goes on downward", 'H', "PA1000,1000;DV1;LO3;LBab\x03", 1000,
       400, 1},
      {"DV1,1 labels feed their lines right", 'H', "PA1000,1000;DV1,1;LO3;LBa\r\nb\x03", 1171,
       700, 1},
      {"a DV1 label of origin 1 takes the pen back", 'H', "PA1000,1000;DV1;LBab\x03", 1000,
       1000, 1},
      {"CP along a downward path", 'H', "PA0,0;DV1;CP2,1;", 171, -600, 1},
      {"a figure leaves the pen where it was", 'H', "PA100,200;EA900,900;WG50,0,90;", 100, 200,
       1},
      {"BZ ends at its end point", 'H', "PA0,0;BZ0,10,20,10,20,0;", 20, 0, 1},
      {"escape sequence skipped up to its colon", 'H', "\x1b.I81;;17:PA7,8;", 7, 8, 1},
      {"long escape sequence skips to the next IN", 'H', "\x1b.Q123456789012PA1,1;IN;PA9,9;", 9,
       9, 1},
  };
  for (const Case& c : cases) {
    DisplaySettings s(c.letter);
    openInitialView();
    EXPECT_EQ(drawPlotText(c.plot), kDisplayDone) << c.name;
    if (!s.errors.messages.empty()) ADD_FAILURE() << c.name << ": " << s.errors.messages[0];
    EXPECT_EQ(interpreter.plotX, c.plotX) << c.name;
    EXPECT_EQ(interpreter.plotY, c.plotY) << c.name;
    EXPECT_EQ(interpreter.selectedPen, c.selectedPen) << c.name;
    EXPECT_TRUE(s.errors.messages.empty()) << c.name;
  }
}

TEST(DisplayInterpreterTest, ErrorsCloseTheGraphicsAndSayWhy) {
  struct Case {
    const char* name;
    std::string plot;
    int result;
    const char* message;  // nullptr: none
  };
  const std::string longLabel = "LB" + std::string(128, 'x') + "\x03";
  const Case cases[] = {
      // (Mostly) unknown commands: no plot.
      {"unknown commands", "PA1,1;ZZ;YY;XX;PA2,2;", kDisplayFailed, "Unrecognized plot command: XX"},
      {"label without its terminator", "LBno end", kDisplayFailed, "Label Terminator Not Found."},
      {"label of 128 bytes", longLabel, kDisplayFailed, "Label Terminator Not Found."},
      {"label of 127 bytes", "LB" + std::string(127, 'x') + "\x03", kDisplayDone, nullptr},
      {"scaling with P1 and P2 all zero", "IP0,0,0,0;SC0,10,0,10;", kDisplayFailed,
       "Scale command encountered and scaling points not set."},
      {"a bare SC with P1 and P2 all zero", "IP0,0,0,0;SC;", kDisplayDone, nullptr},
  };
  for (const Case& c : cases) {
    DisplaySettings s;
    openInitialView();
    EXPECT_EQ(drawPlotText(c.plot), c.result) << c.name;
    if (c.message == nullptr) {
      EXPECT_TRUE(s.errors.messages.empty()) << c.name;
      EXPECT_TRUE(graphicsActive()) << c.name;
    } else {
      ASSERT_EQ(s.errors.messages.size(), 1u) << c.name;
      EXPECT_EQ(s.errors.messages[0], c.message) << c.name;
      EXPECT_FALSE(graphicsActive()) << c.name;
      EXPECT_FALSE(graphicsScreen().isOpen()) << c.name;
    }
  }
}

TEST(DisplayInterpreterTest, MaximumZoomEndsTheDrawingWithThree) {
  DisplaySettings s;
  openInitialView();
  interpreter.zoom = 1e9;
  EXPECT_EQ(drawPlotText("PA5000,5000;"), kDisplayMaxZoom);
  EXPECT_FALSE(graphicsActive());
  ASSERT_FALSE(s.errors.messages.empty());
  EXPECT_EQ(s.errors.messages[0], "Maximum Zoom Exceeded.");
  // Circles, arcs and polyline-encoded points stop the same way.
  for (const char* plot : {"CI10;", "AA10,10,90;", "PE=??;"}) {
    openInitialView();
    interpreter.zoom = 1e9;
    interpreter.panX = interpreter.panY = 0;
    EXPECT_EQ(drawPlotText(std::string("PA1,1;") + plot), kDisplayMaxZoom) << plot;
  }
}

// Hands out keys at given polls.
struct ScriptedKeys : DisplayKeys {
  std::vector<int> keys;  // one per poll, 0 = none
  size_t polls = 0;
  int helpShown = 0;
  int pollKey() override { return polls < keys.size() ? keys[polls++] : (++polls, 0); }
  void showDrawingHelp() override { ++helpShown; }
};

TEST(DisplayInterpreterTest, EscStopsTheDrawingAndF1ShowsHelpBetweenCommands) {
  DisplaySettings s;
  settings.beepWhenComplete = 1;
  startHeadlessScreen();
  const int bells = bellCount();
  openInitialView();
  ScriptedKeys esc;
  // SP1, PD, PA and the pair 5000,5000 are one command each.
  esc.keys = {0, 0, 0, 0, kKeyEsc};
  EXPECT_EQ(drawPlotText("SP1;PD;PA5000,5000;PA0,0;PA9000,100;", &esc), kDisplayDone);
  EXPECT_EQ(esc.polls, 5u);
  EXPECT_EQ(interpreter.plotX, 5000);
  EXPECT_EQ(bellCount(), bells);  // a drawing stopped with Esc does not ring

  ScriptedKeys f1;
  f1.keys = {0, kKeyF1, 'x'};
  EXPECT_EQ(drawPlotText("SP1;PD;PA5000,5000;PA0,0;PA9000,100;", &f1), kDisplayDone);
  EXPECT_EQ(f1.helpShown, 1);
  EXPECT_EQ(interpreter.plotX, 9000);  // drawn to the end
  EXPECT_EQ(bellCount(), bells + 1);
}

TEST(DisplayInterpreterTest, ThickLinesHaveRunsOfOddLength) {
  DisplaySettings s;
  for (int thickness : {0, 1, 3, 4, 7}) {
    openInitialView();
    interpreter.lineThickness = static_cast<int16_t>(thickness);
    graphicsScreen().setColor(14);
    drawThickLine(100, 200, 300, 200);
    int run = 0;
    for (int y = 180; y <= 220; ++y) run += pixel(200, y) == 14;
    EXPECT_EQ(run, thickness / 2 * 2 + 1) << thickness;
    // Far off the screen it draws only what falls on it, and quickly.
    interpreter.lineThickness = 32767;
    drawThickLine(0, 0, 10, 0);
  }
}

// A thick line is the runs across the line at every step along it, each
// 2h+1 pixels, cut to the screen: drawn in boxes, it has the very pixels of
// the runs put one pixel at a time, in every direction and at every slope.
TEST(DisplayInterpreterTest, ThickLinesAreTheirRunsToThePixel) {
  DisplaySettings s;
  const auto byRuns = [](int x1, int y1, int x2, int y2, int h, std::vector<uint8_t>& pixels) {
    const int dx = x2 - x1, dy = y2 - y1;
    const int sx = (dx > 0) - (dx < 0), sy = (dy > 0) - (dy < 0);
    const int ax = std::abs(dx), ay = std::abs(dy);
    const auto put = [&](int x, int y) {
      if (x >= 0 && x < 640 && y >= 0 && y < 480) pixels[static_cast<size_t>(y) * 640 + x] = 14;
    };
    int e = 0, x = x1, y = y1;
    for (int i = 0; i <= std::max(ax, ay); ++i) {
      if (ax >= ay) {
        if ((e += ay) > ax) e -= ax, y += sy;
        for (int j = y - h; j <= y + h; ++j) put(x, j);
        x += sx;
      } else {
        if ((e += ax) > ay) e -= ay, x += sx;
        for (int j = x - h; j <= x + h; ++j) put(j, y);
        y += sy;
      }
    }
  };
  const int lines[][4] = {{100, 200, 300, 200}, {300, 210, 100, 150}, {50, 50, 400, 400},
                          {420, 30, 60, 470},   {320, 10, 330, 470},  {330, 470, 300, 5},
                          {-200, 100, 700, 300}, {600, -50, 20, 500}, {200, 200, 200, 200},
                          {10, 400, 639, 479}};
  for (const auto& l : lines) {
    for (int thickness : {1, 6, 25, 2000}) {
      openInitialView();
      interpreter.lineThickness = static_cast<int16_t>(thickness);
      const Framebuffer& fb = graphicsScreen();
      std::vector<uint8_t> expected(fb.pixels(), fb.pixels() + 640 * 480);
      graphicsScreen().setColor(14);
      drawThickLine(static_cast<int16_t>(l[0]), static_cast<int16_t>(l[1]),
                    static_cast<int16_t>(l[2]), static_cast<int16_t>(l[3]));
      fb.getPixel(0, 0);  // the drawing threads done
      byRuns(l[0], l[1], l[2], l[3], thickness / 2, expected);
      EXPECT_TRUE(std::equal(expected.begin(), expected.end(), fb.pixels()))
          << l[0] << "," << l[1] << " to " << l[2] << "," << l[3] << " thickness " << thickness;
    }
  }
}

TEST(DisplayInterpreterTest, CirclesTakeTheScaleOfXAndNotItsOffset) {
  DisplaySettings s;
  openInitialView();
  // 10 user units of a 0..100 window over 0..10000 are 1000 plotter units.
  ASSERT_EQ(drawPlotText("SP1;IP0,0,10000,10000;SC0,100,0,100;PA50,50;CI10;"), kDisplayDone);
  // Its chords run through the points 1000 units either side of the centre.
  const int cx = screenX(5000), cy = screenY(5000);
  EXPECT_NE(pixel(screenX(6000), cy), 0);
  EXPECT_NE(pixel(screenX(4000), cy), 0);
  EXPECT_EQ(pixel(cx, cy), 0);
}

TEST(DisplayInterpreterTest, UnequalScalesMakeCirclesAndArcsEllipses) {
  DisplaySettings s;
  openInitialView();
  // 10 user units are 1000 plotter units across and 500 up.
  ASSERT_EQ(drawPlotText("SP1;IP0,0,10000,5000;SC0,100,0,100;PA50,50;CI10;"), kDisplayDone);
  auto inkNear = [](int x, int y) {
    int n = 0;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) n += pixel(x + dx, y + dy) != 0;
    return n;
  };
  EXPECT_GT(inkNear(screenX(6000), screenY(2500)), 0);
  EXPECT_GT(inkNear(screenX(5000), screenY(3000)), 0);
  EXPECT_EQ(inkNear(screenX(5000), screenY(3500)), 0);  // a circle would reach here
}

TEST(DisplayInterpreterTest, TheInputWindowClipsUntilIN) {
  DisplaySettings s;
  openInitialView();
  ASSERT_EQ(drawPlotText("SP1;IW0,0,5000,5000;PU0,1000;PD10000,1000;"), kDisplayDone);
  EXPECT_NE(pixel(screenX(2500), screenY(1000)), 0);
  EXPECT_EQ(pixel(screenX(7500), screenY(1000)), 0);
  ASSERT_EQ(drawPlotText("SP1;IW0,0,5000,5000;IN;SP1;PU0,2000;PD10000,2000;"), kDisplayDone);
  EXPECT_NE(pixel(screenX(7500), screenY(2000)), 0);
}

TEST(DisplayInterpreterTest, DeepZoomsDrawOnlyWhatTheScreenShows) {
  DisplaySettings s;
  openInitialView();
  interpreter.zoom = 100000.0;
  interpreter.panX = static_cast<int32_t>(5000 * 639.0 * 100000.0 / 10720.0) - 320;
  interpreter.panY = static_cast<int32_t>((8168 - 4000) * 479.0 * 100000.0 / 8168.0) - 240;
  // A circle through the screen's middle, a label and a thick line far larger than it.
  EXPECT_EQ(drawPlotText("SP1;SI5,5;PA5000,4000;LBhuge\x03PA5000,3990;CI10;PW10,1;SP1;PD;"
                         "PA5000,4100;"),
            kDisplayDone);
  EXPECT_GT(inkCount(), 0);
}

// A solid fill comes off the plotter solid, and so it is on the screen: the
// polygon filled row by row, whole at the initial view and with no gap
// between the pen's lines however far the view is zoomed in.
TEST(DisplayInterpreterTest, SolidFillsAreSolidAtEveryZoom) {
  DisplaySettings s;
  const std::string square = "SP1;PW0;PA2000,2000;PM0;PD6000,2000,6000,6000,2000,6000;PM2;PU;FP;";
  openInitialView();
  ASSERT_EQ(drawPlotText(square), kDisplayDone);
  int holes = 0, outside = 0;
  for (int y = 0; y <= graphicsScreen().maxY(); ++y)
    for (int x = 0; x <= graphicsScreen().maxX(); ++x) {
      const bool in = x > screenX(2000) && x < screenX(6000) && y < screenY(2000) && y > screenY(6000);
      const bool near = x >= screenX(2000) - 1 && x <= screenX(6000) + 1 &&
                        y <= screenY(2000) + 1 && y >= screenY(6000) - 1;
      if (in && pixel(x, y) == 0) ++holes;
      if (!near && pixel(x, y) != 0) ++outside;
    }
  EXPECT_EQ(holes, 0);
  EXPECT_EQ(outside, 0);
  // Zoomed in so far that the pen's spacing is many pixels, in the middle of
  // the square and of one far taller than the view: every pixel inked.
  for (const char* plot : {square.c_str(), "SP1;PW0;PA0,3000;PM0;PD9000,3000,9000,"
                                           "5000,0,5000;PM2;PU;FP;"}) {
    SCOPED_TRACE(plot);
    openInitialView();
    interpreter.zoom = 1000.0;
    interpreter.panX = static_cast<int32_t>(4000 * 639.0 * 1000.0 / 10720.0) - 320;
    interpreter.panY = static_cast<int32_t>((8168 - 4000) * 479.0 * 1000.0 / 8168.0) - 240;
    ASSERT_EQ(drawPlotText(plot), kDisplayDone);
    EXPECT_EQ(inkCount(), (graphicsScreen().maxX() + 1) * (graphicsScreen().maxY() + 1));
  }
}

// Ink within a pixel of where a point in plotter units lands on the screen.
bool inkNear(int x, int y) {
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx)
      if (pixel(screenX(x) + dx, screenY(y) + dy) != 0) return true;
  return false;
}

// Labels in the DXF's character cells (SI1,1: 400 units wide and high, a
// space of 600), drawn at their own angle with the label font: an LO7 label
// ends at its point, its first character's left stroke one cell length
// (600 + 400) before it; labels at 135 and 225 degrees run along their
// directions, the fourth character's baseline 1800 units on.
TEST(DisplayInterpreterTest, LabelsStandInTheirCellsAtTheirOwnAngle) {
  DisplaySettings s;
  openInitialView();
  ASSERT_EQ(drawPlotText("SP1;SI1,1;PA6000,4000;LO7;LBHH\x03"), kDisplayDone);
  EXPECT_TRUE(inkNear(6000, 4200));
  EXPECT_TRUE(inkNear(5000, 4200));
  EXPECT_FALSE(inkNear(6060, 4200));
  EXPECT_FALSE(inkNear(4940, 4200));
  openInitialView();
  ASSERT_EQ(drawPlotText("SP1;SI1,1;PA5000,4000;DI-1,1;LBHHHH\x03PA5000,4000;DI-1,-1;LBHHHH\x03"),
            kDisplayDone);
  EXPECT_TRUE(inkNear(3727, 5273));
  EXPECT_TRUE(inkNear(3727, 2727));
  // A quarter of the way up the left stroke of that character, turned a
  // quarter further than the baseline.
  EXPECT_TRUE(inkNear(3727 - 71, 5273 - 71));
  EXPECT_TRUE(inkNear(3727 + 71, 2727 - 71));
  // SL1 leans them: the I's stem, half a width in, is a height's half
  // further on halfway up.
  openInitialView();
  ASSERT_EQ(drawPlotText("SP1;SI1,1;SL1;PA5000,4000;LBI\x03"), kDisplayDone);
  EXPECT_TRUE(inkNear(5400, 4200));
  EXPECT_FALSE(inkNear(5200, 4200));
}

// Text paths on the screen as in the DXF (SI1,1: characters 400 wide and
// high): DV1 stacks the H's downward a line (800) apart, with origin 3 the
// first one's top at the point; DV2 runs them left a space (600) apart, with
// origin 7 the first one's right side at the point; DV3 stacks them upward
// from the point. None draws the second H where the default path would, a
// space to the right.
TEST(DisplayInterpreterTest, TextPathsStackTheCharacters) {
  struct Case {
    const char* path;
    std::vector<std::pair<int, int>> ink, none;
  };
  const Case cases[] = {
      {"DV1;LO3;",
       {{5000, 3800}, {5400, 3800}, {5000, 3000}, {5400, 3000}},
       {{5000, 3400}, {5600, 4200}}},
      {"DV2;LO7;",
       {{4600, 4200}, {5000, 4200}, {4000, 4200}, {4400, 4200}},
       {{4500, 4200}, {5600, 4200}}},
      {"DV3;",
       {{5000, 4200}, {5400, 4200}, {5000, 5000}, {5400, 5000}},
       {{5000, 4600}, {5600, 4200}}},
  };
  DisplaySettings s;
  for (const Case& c : cases) {
    openInitialView();
    ASSERT_EQ(drawPlotText(std::string("SP1;SI1,1;PA5000,4000;") + c.path + "LBHH\x03"),
              kDisplayDone);
    for (const auto& p : c.ink)
      EXPECT_TRUE(inkNear(p.first, p.second)) << c.path << p.first << "," << p.second;
    for (const auto& p : c.none)
      EXPECT_FALSE(inkNear(p.first, p.second)) << c.path << p.first << "," << p.second;
  }
}

TEST(DisplayInterpreterTest, SmallLabelsAreALine) {
  DisplaySettings s;
  openInitialView();
  // 0.1 cm characters (40 units high and wide, spaces of 60) are 2.3 pixels
  // high: one line for the seven, half their height up, along their cells.
  ASSERT_EQ(drawPlotText("SP1;SI0.1,0.1;PA1000,1000;LBabcdefg\x03"), kDisplayDone);
  EXPECT_TRUE(inkNear(1005, 1020));
  EXPECT_TRUE(inkNear(1395, 1020));
  EXPECT_FALSE(inkNear(1500, 1020));
  // The pen goes on by seven character spaces of 1.5 widths.
  EXPECT_EQ(interpreter.plotX, 1000 + 7 * 60);
  EXPECT_EQ(interpreter.plotY, 1000);
}


// The figures a plotter draws beyond strokes, each checked at points worked
// out by hand on the 0..10720 x 0..8168 plotter: where ink must be (corners,
// edges, arc ends, fill lines) and where it must not (inside an edge, between
// hatch lines, outside the input window).
TEST(DisplayInterpreterTest, FiguresDrawWhatAPlotterDraws) {
  struct Point {
    int x, y;
  };
  struct Case {
    const char* name;
    const char* plot;
    std::vector<Point> ink, blank;
  };
  const Case cases[] = {
      {"EA outlines a rectangle", "PA2000,2000;EA6000,6000;",
       {{2000, 2000}, {6000, 2000}, {6000, 6000}, {2000, 6000}, {4000, 2000}, {6000, 4000}},
       {{4000, 4000}, {7000, 4000}}},
      {"ER from the pen", "PA2000,2000;ER4000,4000;", {{2000, 6000}, {6000, 4000}},
       {{4000, 4000}}},
      {"RA fills solid", "PA2000,2000;RA6000,6000;", {{3000, 3000}, {4000, 4500}, {5500, 5000}},
       {{7000, 4000}, {1000, 4000}}},
      {"RR hatched at the FT spacing", "FT3,1000;PA2000,2000;RR4000,4000;",
       {{2500, 3000}, {4000, 4000}, {5500, 5000}}, {{4000, 3500}, {4000, 4500}, {4000, 1500}}},
      {"FT4 cross-hatches", "FT4,1000;PA2000,2000;RA6000,6000;", {{3000, 3500}, {3500, 4000}},
       {{3500, 3500}, {4500, 4500}}},
      {"FT3 at 90 degrees hatches across", "FT3,1000,90;PA2000,2000;RA6000,6000;",
       {{3000, 3500}}, {{3500, 3000}}},
      {"EW is two radii and an arc", "PA4000,4000;EW2000,0,90;",
       {{6000, 4000}, {4000, 6000}, {5000, 4000}, {4000, 5000}, {5414, 5414}},
       {{4600, 4600}, {3000, 3000}}},
      {"WG fills the wedge", "FT3,200;PA4000,4000;WG2000,0,90;", {{4400, 4600}, {5000, 5000}},
       {{3000, 4600}, {4600, 3000}}},
      {"AR draws about a relative centre", "PA4000,4000;PD;AR-1000,0,90;",
       {{4000, 4000}, {3707, 4707}, {3000, 5000}}, {{3000, 4000}, {2000, 4000}}},
      {"AT through three points", "PA2000,4000;PD;AT3000,5000,4000,4000;",
       {{2000, 4000}, {3000, 5000}, {3707, 4707}, {4000, 4000}}, {{3000, 3000}, {3000, 4000}}},
      {"RT from the pen", "PA2000,4000;PD;RT1000,-1000,2000,0;", {{3000, 3000}, {4000, 4000}},
       {{3000, 5000}}},
      {"PM and EP draw the polygon's edges",
       "PA2000,2000;PM0;PD6000,2000,6000,6000,2000,6000,2000,2000;PM2;PU;EP;",
       {{4000, 2000}, {6000, 4000}, {4000, 6000}, {2000, 4000}}, {{4000, 4000}}},
      {"PM1 starts a sub-polygon without a joiner",
       "PA2000,2000;PM0;PD4000,2000,4000,4000,2000,4000,2000,2000;PM1;"
       "PD5000,5000,6000,5000,6000,6000,5000,6000,5000,5000;PM2;PU;EP;",
       {{3000, 2000}, {5500, 5000}, {6000, 5500}}, {{3500, 3500}, {4500, 4500}}},
      {"PM draws nothing by itself", "PA2000,2000;PM0;PD6000,2000,6000,6000;PM2;PU;", {},
       {{4000, 2000}, {6000, 4000}}},
      {"FP fills the polygon", "PA2000,2000;PM0;PD6000,2000,4000,6000;PM2;PU;FT3,500;FP;",
       {{4000, 3000}, {4000, 5000}}, {{4000, 3250}, {2500, 5000}}},
      {"EP leaves an open path open", "PA2000,2000;PM0;PD6000,2000,6000,6000;PU;PM2;EP;",
       {{4000, 2000}, {6000, 4000}}, {{4000, 4000}}},
      {"BZ draws the curve", "PA2000,2000;PD;BZ2000,6000,6000,6000,6000,2000;",
       {{2000, 2000}, {4000, 5000}, {6000, 2000}}, {{4000, 6000}, {4000, 2000}}},
      {"BR from the pen", "PA2000,2000;PD;BR0,4000,4000,4000,4000,0;", {{4000, 5000}},
       {{4000, 6000}}},
      {"IW clips a figure", "IW0,0,4000,8000;PA2000,2000;EA6000,6000;",
       {{3000, 2000}, {2000, 4000}}, {{5000, 2000}, {6000, 4000}}},
      {"IW clips an arc", "IW0,0,4000,8000;PA5000,4000;PD;AA4000,4000,180;",
       {{4000, 5000}, {3000, 4000}}, {{4707, 4707}, {5000, 4000}}},
      {"IW clips a circle", "IW0,0,4000,8000;PA4000,4000;CI1000;", {{3000, 4000}, {4000, 5000}},
       {{5000, 4000}, {4707, 4707}}},
      // RO turns the coordinates on the paper: a quarter turn puts the origin
      // at the lower right (x = 10720 - y, y = x), half a turn at the upper right.
      {"RO90 turns a stroke", "RO90;PU;PA1000,2000;PD;PA2000,2000;", {{8720, 1500}},
       {{1500, 2000}}},
      {"RO180 turns a rectangle", "RO180;PU;PA1000,1000;EA3000,2000;",
       {{8720, 7168}, {7720, 6668}}, {{2000, 1500}, {8720, 6668}}},
      {"RO90 turns a circle", "RO90;PU;PA2000,3000;CI1000;", {{8720, 2000}, {7720, 3000}},
       {{7720, 2000}, {3000, 3000}}},
      {"RO90 turns an arc", "RO90;PU;PA1000,0;PD;AA0,0,90;", {{10013, 707}}, {{707, 707}}},
      {"RO270 turns the input window", "RO270;IW0,0,4000,3000;PU;PA1000,1000;PD;PA1000,7000;",
       {{2000, 7168}}, {{5000, 7168}}},
      {"IN turns it back", "RO90;IN;SP1;PU;PA1000,1000;PD;PA2000,1000;", {{1500, 1000}},
       {{9720, 1500}}},
  };
  for (const Case& c : cases) {
    DisplaySettings s;
    openInitialView();
    ASSERT_EQ(drawPlotText(std::string("IN;SP1;") + c.plot), kDisplayDone) << c.name;
    EXPECT_TRUE(s.errors.messages.empty()) << c.name;
    for (const Point& p : c.ink) {
      EXPECT_TRUE(inkNear(p.x, p.y)) << c.name << " at " << p.x << "," << p.y;
    }
    for (const Point& p : c.blank) {
      EXPECT_FALSE(inkNear(p.x, p.y)) << c.name << " at " << p.x << "," << p.y;
    }
    if (c.ink.empty()) {
      EXPECT_EQ(inkCount(), 0) << c.name;
    }
  }
}

// HP-GL/2's scaling and input window read as the translation reads them,
// on P1 0,0 and P2 10000,8000: points worked out by hand where ink must be
// and must not.
TEST(DisplayInterpreterTest, ScalingAndInputWindowAsThePlotterSetsThem) {
  struct Point {
    int x, y;
  };
  struct Case {
    const char* name;
    const char* plot;
    std::vector<Point> ink, blank;
  };
  const Case cases[] = {
      {"SC keeps fractions", "SC-0.5,9.5,0,8;PU;PA0,4;PD;PA9.5,4;", {{1000, 4000}, {9900, 4000}},
       {{300, 4000}}},
      {"SC type 1 centres the window", "SC0,100,0,100,1;PU;PA0,50;PD;PA100,50;",
       {{1100, 4000}, {8900, 4000}}, {{800, 4000}, {9200, 4000}}},
      {"SC type 2 scales by its factors", "SC-10,100,-20,100,2;PU;PA-10,20;PD;PA50,20;",
       {{300, 4000}, {5900, 4000}}, {{6300, 4000}}},
      {"IW in user units", "SC0,100,0,100;IW0,0,50,50;PU;PA0,25;PD;PA100,25;", {{2500, 2000}},
       {{7500, 2000}}},
      {"DF takes scaling and the window away", "SC0,10,0,10;IW0,0,5,5;DF;PU;PA0,2000;PD;PA8000,2000;",
       {{1000, 2000}, {7000, 2000}}, {}},
      {"ESC E resets as IN", "SC0,10,0,10;\x1b" "ESP1;PU;PA0,2000;PD;PA8000,2000;", {{7000, 2000}},
       {}},
      // (The mode read as a pair would draw from 1000,1000 to 1,0.)
      {"LT's mode is no coordinate", "PU;PA1000,1000;PD;LT0,4,1;PA1000,7000;", {{1000, 4000}},
       {{500, 500}}},
  };
  for (const Case& c : cases) {
    DisplaySettings s;
    openInitialView();
    ASSERT_EQ(drawPlotText(std::string("IN;SP1;IP0,0,10000,8000;") + c.plot), kDisplayDone)
        << c.name;
    EXPECT_TRUE(s.errors.messages.empty()) << c.name;
    for (const Point& p : c.ink) EXPECT_TRUE(inkNear(p.x, p.y)) << c.name << " at " << p.x << "," << p.y;
    for (const Point& p : c.blank)
      EXPECT_FALSE(inkNear(p.x, p.y)) << c.name << " at " << p.x << "," << p.y;
  }
}

// The translation's table of scaling changes on the screen: the pen ends
// where the plotter's does, and the stroke passes where the DXF has it.
TEST(DisplayInterpreterTest, ScalingChangesLeaveThePenOnThePaper) {
  for (const test::PenOnPaperCase& c : test::kPenOnPaperCases) {
    DisplaySettings s;
    openInitialView();
    ASSERT_EQ(drawPlotText(std::string("SP1;") + c.plot), kDisplayDone) << c.name;
    EXPECT_EQ(userToPlotter(kAxisX, exactPlotX()), c.penX) << c.name;
    EXPECT_EQ(userToPlotter(kAxisY, exactPlotY()), c.penY) << c.name;
    int x1, y1, x2, y2;
    if (std::sscanf(c.drawn, "LINE 1 %d,%d %d,%d", &x1, &y1, &x2, &y2) == 4) {
      EXPECT_TRUE(inkNear((x1 + x2) / 2, (y1 + y2) / 2)) << c.name;
    }
  }
}

// On a turned plot the screen stretches plot Y against plot X by 1.75: arcs
// and circles go through the mapping as chords, so they pass where the plot
// puts them and the pen goes on from where the arc ends.
TEST(DisplayInterpreterTest, ArcsAndCirclesFollowAStretchedMapping) {
  DisplaySettings s('H', true);
  openInitialView();
  // A quarter arc about 2000,2000 from 3000,2000 to 2000,3000, a line on from
  // its end; a circle of 1000 about 6000,4000.
  ASSERT_EQ(drawPlotText("SP1;PU;PA3000,2000;PD;AA2000,2000,90;PA2000,5000;PU;PA6000,4000;CI1000;"),
            kDisplayDone);
  EXPECT_TRUE(s.errors.messages.empty());
  auto inkAt = [](int x, int y) {
    const ScreenPoint p = plotPointToScreen(x, y);
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (pixel(p.x + dx, p.y + dy) != 0) return true;
    return false;
  };
  const struct {
    int x, y;
  } ink[] = {{2985, 2174}, {2707, 2707}, {2174, 2985}, {2000, 3000}, {2000, 4000},
             {7000, 4000}, {6000, 5000}, {5000, 4000}, {6000, 3000}, {6707, 4707}};
  for (const auto& p : ink) EXPECT_TRUE(inkAt(p.x, p.y)) << p.x << "," << p.y;
  EXPECT_FALSE(inkAt(2000, 2000));
  EXPECT_FALSE(inkAt(6000, 4000));
  // SPGL's circle (its centre given) alike.
  DisplaySettings spgl('S', true);
  openInitialView();
  ASSERT_EQ(drawPlotText("SP1;CI6000,4000,1000;"), kDisplayDone);
  for (const auto& p : ink) {
    if (p.x >= 5000) {
      EXPECT_TRUE(inkAt(p.x, p.y)) << "SPGL " << p.x << "," << p.y;
    }
  }
  EXPECT_FALSE(inkAt(6000, 4000));
}

// Plots from today's programs: the PCL/PJL wrapper around the HP-GL/2, the
// HP-GL/2 commands without a slot and BL's text draw nothing and stop nothing;
// the strict vocabulary stops at the first of them as before.
TEST(DisplayInterpreterTest, WrappersAndCommandsWithoutASlotAreReadPast) {
  const std::string line = "SP1;PU0,0;PD1000,0;";
  const std::string wrapped = std::string("\x1b%-12345X@PJL ENTER LANGUAGE=PCL\n\x1b" "E") +
                              "\x1b%0B" "BP;IN;CO\"made by a test; PA5000,5000;\";MC0;BLPD9000,9000\x03;" +
                              line + "\x1b%0A\x1b" "E\x1b%-12345X";
  {
    DisplaySettings s;
    openInitialView();
    ASSERT_EQ(drawPlotText(wrapped), kDisplayDone);
    EXPECT_TRUE(s.errors.messages.empty());
    EXPECT_EQ(pixel(screenX(500), screenY(0)), colourForPen(1, 15));
    EXPECT_EQ(interpreter.plotX, 1000);  // neither the comment nor BL's text moved the pen
    EXPECT_EQ(interpreter.plotY, 0);
  }
  {
    DisplaySettings s;
    setStrictVocabulary(true);
    openInitialView();
    EXPECT_EQ(drawPlotText("BP;IN;" + line), kDisplayFailed);
    setStrictVocabulary(false);
    ASSERT_EQ(s.errors.messages.size(), 1u);
    EXPECT_EQ(s.errors.messages[0].rfind("Unrecognized plot command: BP", 0), 0u)
        << s.errors.messages[0];
  }
}

// A command no table knows is skipped as a plotter skips it; a file that
// opens with one is no plot and stops at once.
TEST(DisplayInterpreterTest, UnknownCommandsAreSkippedUnlessTheFileIsNoPlot) {
  {
    DisplaySettings s;
    openInitialView();
    ASSERT_EQ(drawPlotText("IN;SP1;PU0,0;X0=0;Y0=0;PD:PD1000,0;"), kDisplayDone);
    EXPECT_TRUE(s.errors.messages.empty());
    EXPECT_EQ(pixel(screenX(500), screenY(0)), colourForPen(1, 15));
  }
  {
    DisplaySettings s;
    openInitialView();
    EXPECT_EQ(drawPlotText("ZZ;SP1;PU0,0;PD1000,0;"), kDisplayFailed);
    ASSERT_EQ(s.errors.messages.size(), 1u);
    EXPECT_EQ(s.errors.messages[0], "Unrecognized plot command: ZZ");
  }
}

TEST(DisplayInterpreterTest, GarbageNeverCrashes) {
  std::mt19937 rng(8);
  const std::string alphabet = "PAUDSCILBEWTNR0123456789,;.- \x03\x1b:()_@";
  for (int round = 0; round < 300; ++round) {
    DisplaySettings s("HDS"[round % 3], round % 2 == 1);
    openInitialView(round % 5 == 0 ? 97 : 0, round % 5 == 0 ? 61 : 0);
    if (round % 7 == 0) interpreter.zoom = 1000.0;
    std::string plot;
    const int n = static_cast<int>(rng() % 400);
    for (int i = 0; i < n; ++i)
      plot += round % 2 ? static_cast<char>(rng()) : alphabet[rng() % alphabet.size()];
    const int result = drawPlotText(plot);
    EXPECT_TRUE(result == kDisplayDone || result == kDisplayFailed || result == kDisplayMaxZoom);
  }
}

// Golden images: each plot drawn in its initial view on the VGA screen and
// compared pixel for pixel with tests/data/display/golden/NAME.png. With
// KESTROVA_UPDATE_GOLDEN=1 the images are written afresh instead.
TEST(DisplayGoldenTest, PlotsDrawAsTheirGoldenImages) {
  const std::string fixtures = std::string(KESTROVA_TEST_DATA) + "/display/";
  const char* update = std::getenv("KESTROVA_UPDATE_GOLDEN");
  const bool updating = update != nullptr && std::string(update) == "1";
  for (const GoldenPlot& p : goldenPlots()) {
    DisplaySettings s(p.letter, p.rotated);
    openInitialView();
    const std::string text = test::readWholeFile(p.path);
    ASSERT_FALSE(text.empty()) << p.path;
    ASSERT_EQ(drawPlotText(text), kDisplayDone) << p.path;
    std::string name = p.path.substr(p.path.rfind('/') + 1);
    name = name.substr(0, name.rfind('.')) + (p.rotated && name.find("_rot") == std::string::npos
                                                  ? "_rot"
                                                  : "");
    const std::string golden = fixtures + "golden/" + name + ".png";
    if (updating) {
      ASSERT_EQ(writePng(graphicsScreen(), golden), 1) << golden;
      continue;
    }
    RgbImage expected;
    ASSERT_TRUE(readPng(golden, expected)) << golden << " (KESTROVA_UPDATE_GOLDEN=1 makes it)";
    const RgbImage actual = framebufferRgb(graphicsScreen());
    ASSERT_EQ(actual.width, expected.width) << name;
    ASSERT_EQ(actual.height, expected.height) << name;
    size_t differing = 0;
    for (size_t i = 0; i + 2 < actual.rgb.size(); i += 3)
      differing += actual.rgb[i] != expected.rgb[i] || actual.rgb[i + 1] != expected.rgb[i + 1] ||
                   actual.rgb[i + 2] != expected.rgb[i + 2];
    if (differing != 0) {
      const std::string drawn = "/tmp/kestrova-golden-" + name + ".png";
      writePng(graphicsScreen(), drawn);
      ADD_FAILURE() << name << ": " << differing << " pixels differ from " << golden
                    << "; drawn now: " << drawn;
    }
  }
}

}  // namespace
}  // namespace kestrova
