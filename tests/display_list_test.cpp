// The display list: a view that differs from the one drawn only in its pan,
// drawn from the list, is the drawing of the plot at that view to the pixel,
// and leaves the interpreter as that drawing does; views it cannot take are
// drawn in full.
#include "display/display_list.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "../bench/hpgl_generator.h"
#include "display/graphics_startup.h"
#include "display/view_arithmetic.h"
#include "display_test_support.h"
#include "platform/graphics/headless_presenter.h"
#include "plotlang/dialect_table.h"
#include "plotlang/interpreter_state.h"
#include "test_support.h"

namespace kestrova {
namespace {

using test::DisplaySettings;
using test::goldenPlots;
using test::GoldenPlot;

constexpr int kEsc = 27;
constexpr int kF1 = -59;

struct PlotCase {
  std::string name;
  std::string text;
  char letter;
  bool rotated;
};

std::vector<PlotCase> plots() {
  std::vector<PlotCase> out;
  for (const GoldenPlot& f : goldenPlots())
    out.push_back({f.path.substr(f.path.rfind('/') + 1) + (f.rotated ? " rotated" : ""),
                   test::readWholeFile(f.path), f.letter, f.rotated});
  std::string generated;
  bench::generateHpgl(generated, 150 * 1000, 20261220u);
  out.push_back({"generated", generated, 'H', false});
  // What the fixtures leave out: the input window (a clip window that pans),
  // thick lines from pen widths, a carriage return, rotation, the figures, a
  // label too small to read, an arc about a centre a pixel away.
  out.push_back({"windows and figures",
                 "IN;SP2;PW0.7;PU1000,1000;PD9000,6000,300,7000;IW2000,1500,7000,5000;SP3;"
                 "PU0,0;PD10000,7000;PU500,6500;PD9500,800;CI900;IW;RO90;PU2000,2000;"
                 "EA4000,5000;RA3000,2600;WG800,30,120;SP4;PU5000,4000;PM0;PD6000,4000,"
                 "6000,5200;PM2;FP;EP;BZ5500,1000,8000,2500,7000,6000;SI0.05,0.05;LBtiny\x03"
                 "CP;LBnext\x03"
                 "CP2,1;SP1;PA7000,7000;PD;AA7001,7000,90;PU;AA6000,6000,-270;",
                 'H', false});
  out.push_back({"thick before any pen", "IN;PW0.5;PD2000,2000,8000,3000;SP2;PD9000,7000;", 'H',
                 false});
  return out;
}

// The pixels and the framebuffer's drawing state.
struct Picture {
  std::vector<uint8_t> pixels;
  int colour = 0;
  LineStyle style = LineStyle::kSolid;
  uint16_t pattern = 0;
};

Picture picture() {
  const Framebuffer& fb = graphicsScreen();
  Picture p;
  p.pixels.assign(fb.pixels(), fb.pixels() + static_cast<std::size_t>(fb.width()) * fb.height());
  p.colour = fb.color();
  p.style = fb.lineStyle();
  p.pattern = fb.linePattern();
  return p;
}

void restorePicture(const Picture& p) {
  Framebuffer& fb = graphicsScreen();
  fb.setColor(p.colour);
  fb.setLineStyle(p.style, p.pattern);
}

void setView(const View& v) {
  interpreter.panX = v.panX;
  interpreter.panY = v.panY;
  interpreter.zoom = v.zoom;
}

// What a drawing leaves in the interpreter that the viewer, the zoomed
// outputs and the next drawing go on from.
void expectSameState(const InterpreterState& a, const InterpreterState& b, const std::string& what) {
  EXPECT_EQ(a.screenX, b.screenX) << what;
  EXPECT_EQ(a.screenY, b.screenY) << what;
  EXPECT_EQ(a.clipXMin, b.clipXMin) << what;
  EXPECT_EQ(a.clipYMin, b.clipYMin) << what;
  EXPECT_EQ(a.clipXMax, b.clipXMax) << what;
  EXPECT_EQ(a.clipYMax, b.clipYMax) << what;
  EXPECT_EQ(a.penDown, b.penDown) << what;
  EXPECT_EQ(a.selectedPen, b.selectedPen) << what;
  EXPECT_EQ(a.plotX, b.plotX) << what;
  EXPECT_EQ(a.plotY, b.plotY) << what;
  EXPECT_EQ(a.carriageX, b.carriageX) << what;
  EXPECT_EQ(a.carriageY, b.carriageY) << what;
  EXPECT_EQ(a.thickLines, b.thickLines) << what;
  EXPECT_EQ(a.lineThickness, b.lineThickness) << what;
  EXPECT_EQ(a.rotation, b.rotation) << what;
  EXPECT_EQ(a.userScaling, b.userScaling) << what;
  EXPECT_EQ(a.panX, b.panX) << what;
  EXPECT_EQ(a.panY, b.panY) << what;
}

class DisplayListTest : public ::testing::Test {
 protected:
  void SetUp() override { setenv("KESTROVA_GRAPHICS", "headless", 1); }
  void TearDown() override { unsetenv("KESTROVA_GRAPHICS"); }
};

// The viewer's views on the VGA screen: from a view drawn in full, the pans
// that follow it, each drawn from the list and compared with the drawing of
// the plot at that pan from the same state.
TEST_F(DisplayListTest, PannedViewsFromTheListAreTheFullDrawingsToThePixel) {
  const ScreenExtent extent{639, 479};
  struct Pans {
    const char* what;
    View drawn;
    std::vector<View> pans;
  };
  const View window = zoomWindowView(View{}, extent, 100, 100, 420, 340);
  const Pans tables[] = {
      {"zoom 1", View{0, 0, 1.0},
       {{320, 0, 1.0}, {-320, -240, 1.0}, {1, -1, 1.0}, {-7, 13, 1.0}, {0, 0, 1.0}}},
      {"zoom 2 and far off", View{320, 240, 2.0},
       {{640, 480, 2.0}, {0, 0, 2.0}, {-200000, 150000, 2.0}, {1279, -37, 2.0},
        {2000000000, -2000000000, 2.0}}},
      {"zoom 8", View{2240, 1680, 8.0}, {{4480, 3360, 8.0}, {-1, 0, 8.0}, {5119, 0, 8.0}}},
      {"the rubber band's window", window,
       {panView(window, 10, 10, 300, 200), panView(window, 300, 200, 10, 10),
        View{window.panX - 1, window.panY + 1, window.zoom}}},
  };
  for (const PlotCase& plot : plots()) {
    ASSERT_FALSE(plot.text.empty()) << plot.name;
    for (const Pans& t : tables) {
      DisplaySettings s(plot.letter, plot.rotated);
      ASSERT_EQ(startGraphics(), 1);
      interpreter.screenWidth = graphicsScreen().maxX();
      interpreter.screenHeight = graphicsScreen().maxY();
      PlotStream stream;
      stream.openMemory(plot.text.data(), plot.text.size());
      DisplayList list;
      setView(t.drawn);
      clearView();
      ASSERT_EQ(drawView(stream, list, nullptr), kDisplayDone)
          << plot.name << ", " << t.what << ": "
          << (s.errors.messages.empty() ? "" : s.errors.messages[0]);
      for (const View& pan : t.pans) {
        const std::string what = plot.name + ", " + t.what + ", pan " + std::to_string(pan.panX) +
                                 "," + std::to_string(pan.panY);
        setView(pan);
        ASSERT_TRUE(list.replayable()) << what;
        const InterpreterState before = interpreter;
        const Picture beforePicture = picture();
        clearView();
        ASSERT_EQ(drawView(stream, list, nullptr), kDisplayDone) << what;
        const Picture replayed = picture();
        const InterpreterState afterReplay = interpreter;
        // The same view drawn in full from the same state.
        interpreter = before;
        restorePicture(beforePicture);
        clearView();
        stream.rewind();
        ASSERT_EQ(displayPlot(stream, nullptr), kDisplayDone) << what;
        const Picture full = picture();
        std::size_t differing = 0;
        for (std::size_t i = 0; i < full.pixels.size(); ++i)
          differing += full.pixels[i] != replayed.pixels[i];
        EXPECT_EQ(differing, 0u) << what;
        EXPECT_EQ(replayed.colour, full.colour) << what;
        EXPECT_EQ(replayed.style, full.style) << what;
        EXPECT_EQ(replayed.pattern, full.pattern) << what;
        expectSameState(afterReplay, interpreter, what);
        // The next pan goes on from the replay, as in the viewer.
        interpreter = afterReplay;
        restorePicture(replayed);
      }
      EXPECT_TRUE(s.errors.messages.empty()) << plot.name;
    }
  }
}

// Keys during the drawings: one that stops or interrupts a recording leaves
// no list behind; during a replay Esc stops it and F1 shows the help, and the
// list stays.
struct ScriptedKeys : DisplayKeys {
  std::vector<int> keys;
  std::size_t next = 0;
  int helps = 0;
  int pollKey() override { return next < keys.size() ? keys[next++] : 0; }
  void showDrawingHelp() override { ++helps; }
};

TEST_F(DisplayListTest, KeysDuringARecordingLeaveNoListAndDuringAReplayAreAnswered) {
  DisplaySettings s('H');
  ASSERT_EQ(startGraphics(), 1);
  interpreter.screenWidth = graphicsScreen().maxX();
  interpreter.screenHeight = graphicsScreen().maxY();
  const std::string plot = "IN;SP1;PU0,0;PD5000,5000,9000,100,0,7000;SP2;CI500;PU;";
  PlotStream stream;
  stream.openMemory(plot.data(), plot.size());
  for (int key : {kEsc, kF1}) {
    DisplayList list;
    ScriptedKeys keys;
    keys.keys = {0, 0, key};
    ASSERT_EQ(drawView(stream, list, &keys), kDisplayDone);
    EXPECT_FALSE(list.replayable()) << key;
    EXPECT_EQ(list.bytes(), 0u) << key;
  }
  DisplayList list;
  ASSERT_EQ(drawView(stream, list, nullptr), kDisplayDone);
  interpreter.panX = 50;
  ASSERT_TRUE(list.replayable());
  ScriptedKeys keys;
  keys.keys = {0, kF1, 0, kEsc};
  clearView();
  EXPECT_EQ(drawView(stream, list, &keys), kDisplayDone);
  EXPECT_EQ(keys.helps, 1);
  EXPECT_EQ(keys.next, 4u);  // stopped at Esc
  EXPECT_TRUE(list.replayable());
}

// Views the list cannot take, and drawings it does not keep.
TEST_F(DisplayListTest, OtherViewsAndUnfinishedDrawingsAreDrawnInFull) {
  DisplaySettings s('H');
  ASSERT_EQ(startGraphics(), 1);
  interpreter.screenWidth = graphicsScreen().maxX();
  interpreter.screenHeight = graphicsScreen().maxY();
  const std::string plot = "IN;SP1;PU0,0;PD5000,5000,9000,100;SP2;PD0,7000;";
  PlotStream stream;
  stream.openMemory(plot.data(), plot.size());
  DisplayList list;
  ASSERT_EQ(drawView(stream, list, nullptr), kDisplayDone);
  ASSERT_TRUE(list.replayable());
  interpreter.zoom = 2.0;
  EXPECT_FALSE(list.replayable()) << "another zoom";
  interpreter.zoom = 1.0;
  interpreter.screenWidth = 500;
  EXPECT_FALSE(list.replayable()) << "another screen";
  interpreter.screenWidth = graphicsScreen().maxX();
  // A list that outgrows its limit is given up; the drawing itself goes on.
  DisplayList small(64);
  clearView();
  ASSERT_EQ(drawView(stream, small, nullptr), kDisplayDone);
  EXPECT_FALSE(small.replayable());
  EXPECT_EQ(small.bytes(), 0u);
  small.begin();
  EXPECT_FALSE(small.recording()) << "given up for good";
  small.finish(kDisplayDone);
  EXPECT_FALSE(small.replayable());
  const Picture limited = picture();
  clearView();
  stream.rewind();
  ASSERT_EQ(displayPlot(stream, nullptr), kDisplayDone);
  EXPECT_EQ(picture().pixels, limited.pixels);
  // A drawing stopped by "Maximum Zoom Exceeded." or by an error.
  for (const std::string& bad : {std::string("PA5000,5000;"), std::string("SP1;PD100,100;ZZ;ZZ;ZZ;ZZ;")}) {
    if (!graphicsActive()) {
      ASSERT_EQ(startGraphics(), 1);
    }
    interpreter.zoom = bad[0] == 'P' ? 1e9 : 1.0;
    PlotStream badStream;
    badStream.openMemory(bad.data(), bad.size());
    DisplayList failed;
    EXPECT_NE(drawView(badStream, failed, nullptr), kDisplayDone) << bad;
    EXPECT_FALSE(failed.replayable()) << bad;
  }
  interpreter.zoom = 1.0;
}

// What a drawing takes over from the one before it: the carriage-return point
// (a carriage return before any label or move), and the line thickness where
// the strict vocabulary's pen width turns thick lines on before a pen sets a
// thickness. A list made from other ones is not taken; from the same, it is.
TEST_F(DisplayListTest, WhatADrawingTakesOverMustBeWhatTheListWasMadeFrom) {
  DisplaySettings s('H');
  ASSERT_EQ(startGraphics(), 1);
  interpreter.screenWidth = graphicsScreen().maxX();
  interpreter.screenHeight = graphicsScreen().maxY();
  struct Case {
    const char* what;
    std::string plot;
    bool strict;
    void (*carryOver)(InterpreterState&, int);
  };
  const Case cases[] = {
      {"carriage", "SP1;CP;LBtext\x03", false,
       [](InterpreterState& st, int v) { st.carriageX = st.carriageY = v; }},
      {"thickness", "PW0.5,1;PD2000,2000,6000,3000;SP1;PD100,100;", true,
       [](InterpreterState& st, int v) { st.lineThickness = static_cast<int16_t>(v); }},
  };
  struct PlainAfterwards {
    ~PlainAfterwards() { setStrictVocabulary(false); }
  } plain;
  for (const Case& c : cases) {
    setStrictVocabulary(c.strict);
    PlotStream stream;
    stream.openMemory(c.plot.data(), c.plot.size());
    interpreter.panX = 0;
    c.carryOver(interpreter, 3);
    DisplayList list;
    clearView();
    ASSERT_EQ(drawView(stream, list, nullptr), kDisplayDone) << c.what;
    interpreter.panX = 10;
    c.carryOver(interpreter, 7);
    EXPECT_FALSE(list.replayable()) << c.what;
    c.carryOver(interpreter, 3);
    EXPECT_TRUE(list.replayable()) << c.what;
    // A drawing that sets its own from the start takes nothing over.
    const std::string own = "IN;SP1;PD100,100;" + c.plot;
    stream.openMemory(own.data(), own.size());
    list.clear();  // another plot
    c.carryOver(interpreter, 3);
    ASSERT_EQ(drawView(stream, list, nullptr), kDisplayDone) << c.what;
    interpreter.panX = 20;
    c.carryOver(interpreter, 9);
    EXPECT_TRUE(list.replayable()) << c.what << ", set by the drawing";
  }
}

}  // namespace
}  // namespace kestrova
