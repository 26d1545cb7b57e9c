// The stroke output: the clip window from the viewer's view, the fit factor,
// fitting points and arcs, and what one stroke becomes.
#include "translate/stroke_output.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "translate_test_support.h"

namespace kestrova {
namespace {

using namespace translate_test;

class StrokeOutputTest : public TranslateTest {
 protected:
  void setWindow(int32_t xmin, int32_t ymin, int32_t xmax, int32_t ymax) {
    interpreter.clipXMin = xmin;
    interpreter.clipYMin = ymin;
    interpreter.clipXMax = xmax;
    interpreter.clipYMax = ymax;
  }
};

struct ClipWindowCase {
  int16_t rotation;
  double aspect, zoom;
  int32_t panX, panY, width, height;  // the view
  int32_t xmin, ymin, xmax, ymax;     // expected
};

TEST_F(StrokeOutputTest, ClipWindowFromTheView) {
  // HP7475: plotting range 0,0 to 10720,8168.
  const ClipWindowCase cases[] = {
      {0, 1.0, 1.0, 0, 0, 1, 1, 0, 0, 10720, 8168},  // neutral view: the whole range
      {1, 1.0, 1.0, 0, 0, 1, 1, 0, 0, 10720, 8168},
      {0, 1.0, 2.0, 100, 50, 639, 479, 838, 3657, 6198, 7741},
      {1, 1.0, 2.0, 100, 50, 639, 479, 4800, 3444, 10160, 7528},
      {0, 2.0, 1.0, 0, 0, 639, 479, 0, 0, 21440, 8168},  // a wide aspect shows more across
      {0, 0.5, 1.0, 0, 0, 639, 479, 0, -8168, 10720, 8168},
      // (high Y - low Y) x (height + pan Y) wraps in 32 bits
      {0, 1.0, 1.0, 0, 300000, 639, 479, 0, 3850871, 10720, 3859039},
  };
  for (const ClipWindowCase& c : cases) {
    settings.plotter.rotation = c.rotation;
    settings.screenAspect = c.aspect;
    interpreter.zoom = c.zoom;
    interpreter.panX = c.panX;
    interpreter.panY = c.panY;
    interpreter.screenWidth = c.width;
    interpreter.screenHeight = c.height;
    setClipWindow();
    const InterpreterState& s = interpreter;
    EXPECT_EQ((std::vector<int32_t>{s.clipXMin, s.clipYMin, s.clipXMax, s.clipYMax}),
              (std::vector<int32_t>{c.xmin, c.ymin, c.xmax, c.ymax}))
        << "rotation " << c.rotation << " aspect " << c.aspect << " zoom " << c.zoom << " pan "
        << c.panX << "," << c.panY << " view " << c.width << "x" << c.height;
  }
  // An offset, rotated plotting range.
  settings.plotter.lowX = 100;
  settings.plotter.lowY = 200;
  settings.plotter.highX = 10100;
  settings.plotter.highY = 7200;
  settings.plotter.rotation = 1;
  settings.screenAspect = 1.5;
  interpreter.zoom = 4.0;
  interpreter.panX = -30;
  interpreter.panY = 900;
  interpreter.screenWidth = 1023;
  interpreter.screenHeight = 767;
  setClipWindow();
  EXPECT_EQ(interpreter.clipXMin, 4666);
  EXPECT_EQ(interpreter.clipYMin, 8151);
  EXPECT_EQ(interpreter.clipXMax, 7166);
  EXPECT_EQ(interpreter.clipYMax, 10776);
}

TEST_F(StrokeOutputTest, DegenerateViewsGiveAWindowWithoutFailing) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (double zoom : {0.0, -1.0, nan, 1e300}) {
    for (double aspect : {0.0, -2.0, nan}) {
      for (int32_t extent : {0, 1, INT32_MAX}) {
        settings.screenAspect = aspect;
        interpreter.zoom = zoom;
        interpreter.screenWidth = extent;
        interpreter.screenHeight = extent;
        interpreter.panX = INT32_MIN;
        interpreter.panY = INT32_MAX;
        setClipWindow();  // the sanitizers watch for overflow here
        FitSettings fit;
        fit.range = {0, 0, 10000, 5000};
        chooseFitFactor(fit);
        EXPECT_TRUE(std::isfinite(fit.factor)) << zoom << " " << aspect << " " << extent;
      }
    }
  }
}

struct FitCase {
  bool rotate;
  int32_t wxl, wyl, wxh, wyh;  // clip window
  OutputRange range;
  double factor;
  int32_t x, y, fx, fy;  // a point and where it lands
};

TEST_F(StrokeOutputTest, FitFactorAndFittedPoints) {
  const FitCase cases[] = {
      // a = 10, b = 5: the drawing fills the range's height
      {false, 0, 0, 1000, 1000, {0, 0, 10000, 5000}, 5.0, 1000, 1000, 5000, 5000},
      {false, 0, 0, 1000, 1000, {0, 0, 10000, 5000}, 5.0, 0, 0, 0, 0},
      // a quarter turn clockwise: a = 5, b = 10
      {true, 0, 0, 1000, 1000, {0, 0, 10000, 5000}, 5.0, 0, 1000, 10000, 5000},
      {true, 0, 0, 1000, 1000, {0, 0, 10000, 5000}, 5.0, 1000, 0, 5000, 0},
      // window and range off the origin; results truncated toward zero
      {false, 100, 200, 400, 500, {1000, 2000, 2000, 4000}, 1000.0 / 300, 250, 350, 1500, 2500},
      {false, 0, 0, 3, 3, {0, 0, 10, 10}, 10.0 / 3, 1, 1, 3, 3},
      {false, 0, 0, 3, 3, {0, 0, -10, -10}, -10.0 / 3, 1, 1, -3, -3},
      // no width: the height alone decides; no extent at all: no scaling
      {false, 500, 0, 500, 1000, {0, 0, 10000, 5000}, 5.0, 500, 1000, 0, 5000},
      {false, 500, 0, 1500, 0, {0, 0, 10000, 5000}, 10.0, 1500, 0, 10000, 0},
      {false, 500, 500, 500, 500, {0, 0, 10000, 5000}, 1.0, 500, 500, 0, 0},
  };
  for (const FitCase& c : cases) {
    setWindow(c.wxl, c.wyl, c.wxh, c.wyh);
    FitSettings fit;
    fit.rotate = c.rotate;
    fit.range = c.range;
    chooseFitFactor(fit);
    EXPECT_DOUBLE_EQ(fit.factor, c.factor) << c.wxl << "," << c.wyl << " " << c.wxh << "," << c.wyh;
    PlotPoint p = fitPoint(fit, c.x, c.y);
    EXPECT_EQ(p.x, c.fx) << c.x << "," << c.y << (c.rotate ? " rotated" : "");
    EXPECT_EQ(p.y, c.fy) << c.x << "," << c.y << (c.rotate ? " rotated" : "");
  }
}

TEST_F(StrokeOutputTest, FittedArcsTurnWithTheDrawing) {
  setWindow(0, 0, 1000, 1000);
  FitSettings fit;
  fit.range = {0, 0, 10000, 5000};
  fit.factor = 5.0;
  ArcGeometry a = fitArc(fit, {100, 100, 100, 0, 90});
  EXPECT_EQ((std::vector<double>{double(a.cx), double(a.cy), double(a.r), a.start, a.end}),
            (std::vector<double>{500, 500, 500, 0, 90}));
  fit.rotate = true;
  a = fitArc(fit, {100, 100, 100, 0, 90});
  EXPECT_EQ((std::vector<double>{double(a.cx), double(a.cy), double(a.r), a.start, a.end}),
            (std::vector<double>{5500, 4500, 500, -90, 0}));
  fit.rotate = false;
  fit.factor = -5.0;  // an inverted range: half a turn
  a = fitArc(fit, {100, 100, 100, -45, 45});
  EXPECT_EQ((std::vector<double>{double(a.cx), double(a.cy), double(a.r), a.start, a.end}),
            (std::vector<double>{-500, -500, 500, 135, 225}));
}

// Output stroke straight from a run: what it writes and counts.
struct StrokeRun {
  std::string bytes;
  OutputSink sink{&bytes};
  TranslationRun run;
  explicit StrokeRun(TranslationOutput output) {
    run.output = output;
    run.out = &sink;
    setDxfOutput(output == TranslationOutput::kDxf ? &sink : nullptr);
  }
  std::string text() {
    sink.flush();
    return bytes;
  }
};

TEST_F(StrokeOutputTest, PenUpStrokesAreNeitherWrittenNorCounted) {
  StrokeRun r(TranslationOutput::kDxf);
  interpreter.penDown = false;
  outputStroke(r.run, 0, 0, 100, 100, false);
  EXPECT_EQ(r.text(), "");
  EXPECT_EQ(r.run.vectorsWritten, 0);
  interpreter.penDown = true;
  outputStroke(r.run, 5, 5, 5, 5, false);  // zero length, pen down: written
  EXPECT_EQ(joined(dxfEntities(r.text())), "LINE 1 5,5 5,5\n");
  EXPECT_EQ(r.run.vectorsWritten, 1);
}

struct ClipCase {
  int32_t x1, y1, x2, y2;
  const char* entities;
};

TEST_F(StrokeOutputTest, ZoomedStrokesAreClippedToTheWindow) {
  setWindow(0, 0, 1000, 1000);
  const ClipCase cases[] = {
      {100, 100, 900, 900, "LINE 1 100,100 900,900\n"},
      {-500, 500, 1500, 500, "LINE 1 0,500 1000,500\n"},
      {1500, 500, -500, 500, "LINE 1 1000,500 0,500\n"},  // the caller's order stays
      {-500, -500, 1500, 1500, "LINE 1 0,0 1000,1000\n"},
      {500, 1200, 500, -200, "LINE 1 500,1000 500,0\n"},
      {1001, 0, 2000, 1000, ""},
      {-10, 2000, 3000, 1500, ""},
      {1000, 1000, 1000, 1000, "LINE 1 1000,1000 1000,1000\n"},  // bounds are inside
  };
  for (const ClipCase& c : cases) {
    StrokeRun r(TranslationOutput::kDxf);
    interpreter.penDown = true;
    outputStroke(r.run, c.x1, c.y1, c.x2, c.y2, true);
    EXPECT_EQ(joined(dxfEntities(r.text())), c.entities)
        << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
    EXPECT_EQ(r.run.vectorsWritten, c.entities[0] != 0 ? 1 : 0);
    // unzoomed, nothing is clipped
    StrokeRun full(TranslationOutput::kDxf);
    outputStroke(full.run, c.x1, c.y1, c.x2, c.y2, false);
    EXPECT_EQ(full.run.vectorsWritten, 1);
  }
}

TEST_F(StrokeOutputTest, FittedStrokesLandInTheOutputRangeOfEitherWriter) {
  setWindow(0, 0, 1000, 1000);
  for (TranslationOutput output : {TranslationOutput::kDxf, TranslationOutput::kPlot}) {
    StrokeRun r(output);
    r.run.fit.enabled = true;
    r.run.fit.range = {0, 0, 10000, 5000};
    chooseFitFactor(r.run.fit);
    interpreter = InterpreterState{};
    resetInterpreterState(kHpgl);
    setWindow(0, 0, 1000, 1000);
    interpreter.penDown = true;
    interpreter.selectedPen = 4;
    interpreter.outputLineType = 3;
    outputStroke(r.run, -1000, 500, 1000, 1000, true);
    if (output == TranslationOutput::kDxf) {
      EXPECT_EQ(joined(dxfEntities(r.text())), "LINE 4 0,3750 5000,5000 DASHED\n");
    } else {
      EXPECT_EQ(r.text(), "PU;PA0,3750;PD;PA5000,5000;");
    }
    // the plot writer's pen-up move counts as a vector too
    EXPECT_EQ(r.run.vectorsWritten, output == TranslationOutput::kDxf ? 1 : 2);
  }
}

}  // namespace
}  // namespace kestrova
