// The interpreter state: reset, user scaling, the screen mapping with its
// maximum-zoom check, the segment clip and the pen helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/error_report.h"
#include "core/settings_record.h"
#include "plotlang/interpreter_state.h"

namespace kestrova {
namespace {

struct RecordingPresenter : ErrorPresenter {
  std::vector<std::string> errors;
  void presentError(int, const std::string& message) override { errors.push_back(message); }
  void presentStatus(const char*) override {}
};

int closeCalls = 0;
void countClose() {
  ++closeCalls;
}

// Every test starts from the built-in settings (the HP7475: range 0,0 to
// 10720,8168, P1 250,596, P2 10250,7796) and a VGA view of 639 x 479.
class InterpreterStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedSettings = settings;
    settings = builtInDefaults();
    interpreter = InterpreterState{};
    interpreter.screenWidth = 639;
    interpreter.screenHeight = 479;
    interpreter.zoom = 1.0;
    previous = setErrorPresenter(&presenter);
    clearLastError();
    setGraphicsActive(true);
    setCloseGraphics(countClose);
    closeCalls = 0;
  }
  void TearDown() override {
    setErrorPresenter(previous);
    setCloseGraphics(nullptr);
    setGraphicsActive(false);
    settings = savedSettings;
  }
  void setWindow(int32_t xmin, int32_t xmax, int32_t p1x, int32_t p2x) {
    interpreter.userScaling = true;
    interpreter.windowXMin = xmin;
    interpreter.windowXMax = xmax;
    interpreter.p1X = p1x;
    interpreter.p2X = p2x;
  }
  SettingsRecord savedSettings;
  RecordingPresenter presenter;
  ErrorPresenter* previous = nullptr;
};

TEST_F(InterpreterStateTest, ResetAppliesStartValuesAndLeavesTheRest) {
  InterpreterState& s = interpreter;
  s.penDown = true;
  s.selectedPen = 7;
  s.absolute = false;
  s.characterHeight = 9;
  s.labelDirection = 45;
  s.labelOrigin = 5;
  s.thickLines = true;
  s.outputLineType = 3;
  s.vectorOutputFlag = 1;
  s.lastWrittenX = s.lastWrittenY = 5;
  s.tickPositive = s.tickNegative = 7;
  for (float& w : s.penWidth) w = 2;
  s.userScaling = true;
  s.plotX = 11;
  s.plotY = 12;
  s.screenX = 13;
  s.lineThickness = 4;
  s.clipXMax = 99;

  resetInterpreterState(kSpgl);
  EXPECT_EQ(s.dialect, kSpgl);
  EXPECT_FALSE(s.penDown);
  EXPECT_EQ(s.selectedPen, 1);
  EXPECT_TRUE(s.absolute);
  EXPECT_EQ(s.characterHeight, 150.0f);
  EXPECT_EQ(s.labelDirection, 0.0f);
  EXPECT_EQ(s.labelOrigin, 1);
  EXPECT_FALSE(s.thickLines);
  EXPECT_EQ(s.outputLineType, 0);
  EXPECT_EQ(s.vectorOutputFlag, 0);
  EXPECT_EQ(s.lastWrittenX, -2000000);
  EXPECT_EQ(s.lastWrittenY, -2000000);
  EXPECT_EQ(s.tickPositive, 50);
  EXPECT_EQ(s.tickNegative, 50);
  for (float w : s.penWidth) EXPECT_EQ(w, 0.1f);
  EXPECT_EQ(s.labelTerminator, ';');
  EXPECT_EQ(s.unitsPerCentimetre, 98);
  EXPECT_EQ(s.windowXMin, 250);
  EXPECT_EQ(s.p1X, 250);
  EXPECT_EQ(s.windowYMin, 596);
  EXPECT_EQ(s.p1Y, 596);
  EXPECT_EQ(s.windowXMax, 10250);
  EXPECT_EQ(s.p2X, 10250);
  EXPECT_EQ(s.windowYMax, 7796);
  EXPECT_EQ(s.p2Y, 7796);
  // Not the reset's business:
  EXPECT_TRUE(s.userScaling);
  EXPECT_EQ(s.plotX, 11);
  EXPECT_EQ(s.plotY, 12);
  EXPECT_EQ(s.screenX, 13);
  EXPECT_EQ(s.lineThickness, 4);
  EXPECT_EQ(s.clipXMax, 99);

  resetInterpreterState(kHpgl);
  EXPECT_EQ(s.labelTerminator, 3);
  EXPECT_EQ(s.unitsPerCentimetre, 400);
  resetInterpreterState(kDmpl);
  EXPECT_EQ(s.labelTerminator, '_');
  EXPECT_EQ(s.unitsPerCentimetre, 400);
}

TEST_F(InterpreterStateTest, UserScaling) {
  struct Case {
    int32_t s1, s2, p1, p2, v, expected;
  } cases[] = {
      {0, 100, 250, 10250, 50, 5250},
      {0, 100, 250, 10250, 0, 250},
      {0, 100, 250, 10250, 100, 10250},
      {0, 3, 0, 1000, 1, 333},     // quotients truncate
      {0, 3, 0, 1000, -1, -333},   // toward zero
      {10, 20, 1000, 0, 15, 500},  // P2 below P1
      {-50, 50, 0, 1000, -50, 0},
      {100, 0, 0, 1000, 25, 750},  // window given high to low
      // The product of value and P2 - P1 keeps its low 32 bits.
      {0, 1000000, 0, 10000, 1000000, 1410},
      // A window without width keeps scale 1 from its corner.
      {40, 40, 250, 10250, 40, 250},
      {40, 40, 250, 10250, 100, 310},
      // INT32_MIN / -1 wraps instead of trapping.
      {0, -1, 0, 1, INT32_MIN, INT32_MIN},
  };
  for (const auto& c : cases) {
    setWindow(c.s1, c.s2, c.p1, c.p2);
    EXPECT_EQ(applyUserScaling(kAxisX, c.v), c.expected)
        << "window " << c.s1 << ".." << c.s2 << " P " << c.p1 << ".." << c.p2 << " value " << c.v;
  }
  // The Y axis uses the Y fields.
  interpreter.windowYMin = 0;
  interpreter.windowYMax = 10;
  interpreter.p1Y = 100;
  interpreter.p2Y = 200;
  EXPECT_EQ(applyUserScaling(kAxisY, 5), 150);
  // With the flag off, user units are plotter units.
  interpreter.userScaling = false;
  EXPECT_EQ(applyUserScaling(kAxisX, 12345), 12345);
  EXPECT_EQ(applyUserScaling(kAxisY, -7), -7);
}

TEST_F(InterpreterStateTest, ScreenMappingOfTheRangeCorners) {
  struct Case {
    const char* what;
    int16_t rotation;
    double aspect, zoom;
    int32_t panX, panY;
    int32_t x, y;  // plotter units
    int32_t sx, sy;
  } cases[] = {
      {"low corner", 0, 1.0, 1.0, 0, 0, 0, 0, 0, 479},
      {"high corner", 0, 1.0, 1.0, 0, 0, 10720, 8168, 639, 0},
      {"middle", 0, 1.0, 1.0, 0, 0, 5360, 4084, 319, 239},
      {"rotated low corner", 1, 1.0, 1.0, 0, 0, 0, 0, 639, 479},
      {"rotated high corner", 1, 1.0, 1.0, 0, 0, 10720, 8168, 0, 0},
      {"aspect 2 halves x", 0, 2.0, 1.0, 0, 0, 10720, 8168, 319, 0},
      {"aspect 2 keeps y", 0, 2.0, 1.0, 0, 0, 0, 0, 0, 479},
      {"aspect 0.5 keeps x", 0, 0.5, 1.0, 0, 0, 10720, 8168, 639, 0},
      {"aspect 0.5 halves y", 0, 0.5, 1.0, 0, 0, 0, 0, 0, 239},
      {"zoom 2", 0, 1.0, 2.0, 0, 0, 10720, 0, 1278, 958},
      {"pan", 0, 1.0, 2.0, 639, 479, 10720, 0, 639, 479},
      {"outside the range", 0, 1.0, 1.0, 0, 0, -10720, 16336, -639, -479},
  };
  for (const auto& c : cases) {
    settings.plotter.rotation = c.rotation;
    settings.screenAspect = c.aspect;
    interpreter.zoom = c.zoom;
    interpreter.panX = c.panX;
    interpreter.panY = c.panY;
    ScreenPoint p = plotPointToScreen(c.x, c.y);
    EXPECT_EQ(p.x, c.sx) << c.what;
    EXPECT_EQ(p.y, c.sy) << c.what;
  }
  EXPECT_TRUE(presenter.errors.empty());
  EXPECT_TRUE(graphicsActive());
}

TEST_F(InterpreterStateTest, MaximumZoomClosesTheGraphicsAndReportsEachTime) {
  interpreter.zoom = 1e7;
  ScreenPoint p = plotPointToScreen(10720, 0);
  EXPECT_FALSE(graphicsActive());
  EXPECT_EQ(closeCalls, 1);
  EXPECT_EQ(lastErrorCode(), 27);
  EXPECT_EQ(lastErrorText(), "Maximum Zoom Exceeded.");
  // x = 639e7 overflows; y = 479e7 - 0 overflows as well: two reports, one close.
  EXPECT_EQ(presenter.errors.size(), 2u);
  EXPECT_EQ(p.x, INT32_MAX);
  mapToScreenHorizontal(10720, kAxisX);
  EXPECT_EQ(presenter.errors.size(), 3u);
  EXPECT_EQ(closeCalls, 1);
}

TEST_F(InterpreterStateTest, ZeroRangeExtentOrAspectDoesNotStopTheProgram) {
  settings.plotter.lowX = settings.plotter.highX = 100;
  EXPECT_EQ(mapToScreenHorizontal(100, kAxisX), 0);
  EXPECT_EQ(mapToScreenHorizontal(101, kAxisX), 639);
  EXPECT_TRUE(presenter.errors.empty());
  settings.plotter.lowY = settings.plotter.highY = 0;
  EXPECT_EQ(mapToScreenVertical(0, kAxisY), 479);
  EXPECT_EQ(lineThicknessForPen(1, kThicknessScreen), 19160);  // 479 x 40 / 1
  // An aspect of 0 cannot be mapped: reported like any other overflow.
  settings.screenAspect = 0.0;
  mapToScreenHorizontal(5, kAxisX);
  EXPECT_EQ(lastErrorCode(), 27);
}

struct ClipCase {
  const char* what;
  int32_t x1, y1, x2, y2;
  bool visible;
  int32_t cx1, cy1, cx2, cy2;  // expected endpoints when visible
};

TEST_F(InterpreterStateTest, ClipSegment) {
  interpreter.clipXMin = 0;
  interpreter.clipYMin = 0;
  interpreter.clipXMax = 100;
  interpreter.clipYMax = 100;
  const ClipCase cases[] = {
      {"inside", 10, 20, 30, 40, true, 10, 20, 30, 40},
      {"on the bounds", 0, 0, 100, 100, true, 0, 0, 100, 100},
      {"wholly left", -50, 10, -1, 90, false, 0, 0, 0, 0},
      {"wholly right", 101, 10, 150, 90, false, 0, 0, 0, 0},
      {"wholly below", 10, -5, 90, -1, false, 0, 0, 0, 0},
      {"wholly above", 10, 101, 90, 200, false, 0, 0, 0, 0},
      {"across", -50, 50, 150, 50, true, 0, 50, 100, 50},
      {"across, order kept", 150, 50, -50, 50, true, 100, 50, 0, 50},
      {"diagonal", -10, -10, 110, 110, true, 0, 0, 100, 100},
      {"diagonal down", -10, 110, 110, -10, true, 0, 100, 100, 0},
      {"vertical through", 50, -20, 50, 120, true, 50, 0, 50, 100},
      {"truncated cut", -1, 0, 2, 10, true, 0, 3, 2, 10},
      // Passing outside a corner misses the window: nothing, not a zero-length
      // segment outside it.
      {"past a corner", -100, 50, 50, 250, false, 0, 0, 0, 0},
      {"past the lower right corner", 90, -50, 150, 50, false, 0, 0, 0, 0},
      {"through the corner point", -10, 90, 10, 110, true, 0, 100, 0, 100},
      // Ends on the left edge above the window: the zero divisor case.
      {"ends on the edge above", -10, 50, 0, 150, false, 0, 0, 0, 0},
      {"ends on the edge below", -10, 50, 0, -50, false, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    int32_t x1 = c.x1, y1 = c.y1, x2 = c.x2, y2 = c.y2;
    bool visible = clipSegment(x1, y1, x2, y2);
    EXPECT_EQ(visible, c.visible) << c.what;
    if (visible && c.visible) {
      EXPECT_EQ(x1, c.cx1) << c.what;
      EXPECT_EQ(y1, c.cy1) << c.what;
      EXPECT_EQ(x2, c.cx2) << c.what;
      EXPECT_EQ(y2, c.cy2) << c.what;
    }
  }
}

// A zoomed view puts endpoints millions of pixels away; their products do not
// fit 32 bits and must not wrap into a wrong cut.
TEST_F(InterpreterStateTest, FarEndpointsClipWithoutWrapping) {
  interpreter.clipXMin = 0;
  interpreter.clipYMin = 0;
  interpreter.clipXMax = 639;
  interpreter.clipYMax = 479;
  int32_t x1 = -10000000, y1 = 0, x2 = 10000000, y2 = 479;
  ASSERT_TRUE(clipSegment(x1, y1, x2, y2));
  EXPECT_EQ(x1, 0);
  EXPECT_EQ(y1, 239);
  EXPECT_EQ(x2, 639);
  EXPECT_EQ(y2, 240);
  int32_t a = INT32_MIN, b = INT32_MIN, c = INT32_MAX, d = INT32_MAX;
  ASSERT_TRUE(clipSegment(a, b, c, d));
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(c, 479);  // cut by the right edge, then the top
  EXPECT_EQ(d, 479);
}

TEST_F(InterpreterStateTest, LineThicknessForPen) {
  interpreter.unitsPerCentimetre = 400;
  interpreter.penWidth[8] = 0.5f;
  interpreter.penWidth[0] = 0.25f;
  struct Case {
    int32_t pen;
    int16_t rotation;
    ThicknessForm form;
    int16_t expected;
  } cases[] = {
      {1, 0, kThicknessScreen, 2},  // 479 x 40 / 8168
      {1, 1, kThicknessScreen, 3},  // 639 x 40 / 8168
      {1, 0, kThicknessPlotterUnits, 40},
      {12, 0, kThicknessPlotterUnits, 200},  // pens above 8 are pen 8
      {12, 0, kThicknessScreen, 11},
      {-1, 0, kThicknessPlotterUnits, 100},  // below 0 is pen 0
  };
  for (const auto& c : cases) {
    settings.plotter.rotation = c.rotation;
    interpreter.lineThickness = -9;
    EXPECT_EQ(lineThicknessForPen(c.pen, c.form), c.expected) << "pen " << c.pen;
    EXPECT_EQ(interpreter.lineThickness, c.expected) << "pen " << c.pen;
  }
  settings.plotter.rotation = 0;
  interpreter.penWidth[3] = -1.0f;
  EXPECT_EQ(lineThicknessForPen(3, kThicknessPlotterUnits), 0);
  interpreter.penWidth[3] = 1e9f;
  EXPECT_EQ(lineThicknessForPen(3, kThicknessPlotterUnits), 32767);
}

TEST_F(InterpreterStateTest, ColourForPen) {
  struct Case {
    int32_t pen;
    int maxColour;
    int expected;
  } cases[] = {
      {1, 15, 12},  // pen 1 -> choice 1 "Red" = 12
      {7, 15, 15},  // "White"
      {8, 15, 8},   // "Dark Gray"
      {12, 15, 8},  // pens above 8 are pen 8
      {-1, 15, 0},  // below 0 is pen 0
      {1, 1, 15},   // beyond a two-colour mode
      {0, 1, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(colourForPen(c.pen, c.maxColour), c.expected)
        << "pen " << c.pen << " max colour " << c.maxColour;
  settings.penColor[2] = 99;  // a damaged setting
  EXPECT_EQ(colourForPen(2, 255), 15);
  settings.penColor[2] = -3;
  EXPECT_EQ(colourForPen(2, 255), 15);
}

TEST(WrappingArithmetic, WrapsInsteadOfOverflowing) {
  EXPECT_EQ(add32(INT32_MAX, 1), INT32_MIN);
  EXPECT_EQ(sub32(INT32_MIN, 1), INT32_MAX);
  EXPECT_EQ(mul32(65536, 65536), 0);
  EXPECT_EQ(mul32(-3, 5), -15);
  EXPECT_EQ(div32(-7, 2), -3);
  EXPECT_EQ(div32(INT32_MIN, -1), INT32_MIN);
  EXPECT_EQ(div32(5, 0), 0);
}

}  // namespace
}  // namespace kestrova
