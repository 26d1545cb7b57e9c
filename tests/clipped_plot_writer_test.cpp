// The clipped plot writer: strokes as pen moves in each dialect, user units
// written back, what each command becomes in a zoomed plot, and a clipped plot
// read back by the program itself drawing what the original draws in the window.
#include "translate/clipped_plot_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "translate/stroke_output.h"
#include "translate_test_support.h"

namespace kestrova {
namespace {

using namespace translate_test;

class ClippedPlotWriterTest : public TranslateTest {};

void windowOf(int32_t xmin, int32_t ymin, int32_t xmax, int32_t ymax) {
  interpreter.clipXMin = xmin;
  interpreter.clipYMin = ymin;
  interpreter.clipXMax = xmax;
  interpreter.clipYMax = ymax;
}

// A zoomed plot of `input` with the window `w` (the whole plotting range
// when none is given), the log on.
Outcome zoomedPlot(const std::string& input, std::vector<int32_t> w = {}) {
  Options o;
  o.output = TranslationOutput::kPlot;
  o.zoom = true;
  o.log = true;
  o.setUp = [w](TranslationRun&) {
    if (w.size() == 4) windowOf(w[0], w[1], w[2], w[3]);
  };
  return translate(input, o);
}

struct StrokeCase {
  char dialect;
  const char* written;
};

TEST_F(ClippedPlotWriterTest, StrokesBecomePenMovesInTheInputDialect) {
  const StrokeCase cases[] = {
      {'H', "PU;PA100,200;PD;PA300,200;PA300,400;PU;PA500,500;PD;PA600,600;PA500,500;"},
      {'D', "U100 200 D300 200 300 400 U500 500 D600 600 500 500 "},
      {'S', "PU;MA100,200;PD;DA300,200;DA300,400;PU;MA500,500;PD;DA600,600;DA500,500;"},
  };
  for (const StrokeCase& c : cases) {
    setDialect(c.dialect);
    resetInterpreterState(selectDialect(settings.plotter));
    std::string bytes;
    OutputSink sink(&bytes);
    TranslationRun run;
    run.output = TranslationOutput::kPlot;
    run.out = &sink;
    writeStroke(run, 100, 200, 300, 200);
    writeStroke(run, 300, 200, 300, 400);  // continues: no pen commands
    writeStroke(run, 500, 500, 600, 600);
    writeStroke(run, 500, 500, 600, 600);  // ends where the pen is: written backwards
    sink.flush();
    EXPECT_EQ(bytes, c.written) << c.dialect;
    EXPECT_EQ(run.vectorsWritten, 2) << "the two pen-up moves";
  }
}

TEST_F(ClippedPlotWriterTest, OutputCoordinatesAreInTheInputsUserUnits) {
  resetInterpreterState(kHpgl);
  EXPECT_EQ(outputCoordinate(kAxisX, 5250), 5250);  // no user scaling
  interpreter.userScaling = true;
  interpreter.windowXMin = 0;
  interpreter.windowXMax = 100;
  interpreter.windowYMin = 0;
  interpreter.windowYMax = 100;
  // P1 (250,596) and P2 (10250,7796) from the plotter definition
  EXPECT_EQ(outputCoordinate(kAxisX, 5250), 50);
  EXPECT_EQ(outputCoordinate(kAxisY, 4196), 50);
  EXPECT_EQ(outputCoordinate(kAxisX, 250), 0);
  EXPECT_EQ(outputCoordinate(kAxisX, -9750), -99);  // two quotients, each truncated
  // writing back and reading again lands within two user units (of 100 here)
  for (int32_t v = -20000; v <= 20000; v += 997) {
    const int32_t back = applyUserScaling(kAxisX, outputCoordinate(kAxisX, v));
    EXPECT_LE(std::abs(back - v), 200) << v;
  }
  // no extent on either side: the scale stays one from the corner, as in user scaling
  interpreter.windowXMax = 0;
  EXPECT_EQ(outputCoordinate(kAxisX, 1250), 1000);
  EXPECT_EQ(applyUserScaling(kAxisX, outputCoordinate(kAxisX, 1250)), 1250);
  interpreter.windowXMax = 100;
  interpreter.p2X = interpreter.p1X;
  EXPECT_EQ(outputCoordinate(kAxisX, 1250), 1000);
  // products wrap in 32 bits without failing
  interpreter.p2X = 10250;
  interpreter.windowXMax = INT32_MAX;
  outputCoordinate(kAxisX, INT32_MIN);
}

struct PlotCase {
  char dialect;
  const char* input;
  const char* written;
};

// Zoomed plots over the whole plotting range (HP7475: P1 250,596, P2 10250,7796).
const PlotCase kPlotCases[] = {
    // the first pen-up is copied; later pen commands are what the strokes need
    {'H', "IN;SP1;PU;PA100,200;PD;PA300,200;PU;PD;PU;PA0,0;",
     "IN;SP1;PU;PU;PA100,200;PD;PA300,200;"},
    {'H', "PU;PA100,200;PR;PD10,0;", "PU;PU;PA100,200;PD;PA110,200;"},
    {'S', "PU;MA10,10;DA20,20;MR5,5;DR5,0;", "PU;PU;MA10,10;PD;DA20,20;PU;MA25,25;PD;DA30,25;"},
    {'D', "U 0 0 D 10 10 @ 20 20 ", "UU0 0 D10 10 U @ "},
    {'D', "U 0 0 D 10 10 ", "UU0 0 D10 10 U @ "},  // the end of the file ends it the same way
    // select pen, line type, pen width, label direction and terminator copied
    {'H', "SP3;SP;SP2PU;", "SP3;SP;SP2;PU;"},
    {'D', "P2 P 3 ", "P2 P "},
    {'H', "LT2,4;LT;LTLT;PW0.35,2;PW;DI0,1;DI;", "LT2,4;LT;LT;LT;PW0.35,2;PW;DI0,1;DI;"},
    // DM/PL: the blank after the line type ends it; the pair after it is drawn
    {'D', "U 0 0 D L2 100 200 ", "UL2 U0 0 D100 200 U @ "},
    {'H', "DT*;LBA*", "DT*;PU;PA0,0;LBA*"},
    {'H', "DT*,0;DR0.72,1;LBA*PD;PA0,0;", "DT*,0;DR0.72,1;PU;PA0,0;LBA*PU;PA242,242;PD;PA0,0;"},
    {'S', "TD59;", "TD59;"},
    {'D', "ET 42 ", "ET42 U @ "},
    // labels and circles: the pen is taken to them first
    {'H', "PU;PA100,100;LBHI\x03", "PU;PU;PA100,100;LBHI\x03"},
    {'H', "PU;PA100,100;CI50;PA0,0;LBX", "PU;PU;PA100,100;CI50;PU;PA0,0;LBX\x03"},
    {'D', "U 100 100 S(S2)x_", "UU100 100 S(S2)x_U @ "},
    {'D', "U 100 100 CC 200 200 50 D 300 300 ", "UCC200 200 50 U100 100 D300 300 U @ "},
    {'S', "RE;MA10,10;DA20,20;CI300,300,50;", "RE;PU;MA10,10;PD;DA20,20;CI300,300,50;"},
    // a scaling change leaves the pen on the paper: after IP (10 units a
    // user unit) the pen at 5250,4196 is user 525,419.6, and 10,10 on from it
    {'H', "SC0,100,0,100;PU;PA50,50;IP0,0,1000,1000;PD;PR10,10;",
     "SC0,100,0,100;PU;IP0,0,1000,1000;PU;PA525,419.6;PD;PA535,429.6;"},
    // what the view does not show is left out, circles and labels too
    {'H', "PU;PA20000,100;CI50;PU;PA30000,100;LBX\x03PA0,0;PD;PA10,0;", "PU;PU;PA0,0;PD;PA10,0;"},
    // the input window cuts a circle to its chords, and keeps one it holds whole
    {'H', "IW0,0,150,200;PU;PA100,100;CI100,90;",
     "PU;PU;PA150,150;PD;PA100,200;PA0,100;PA100,0;PA150,50;"},
    {'H', "IW0,0,150,200;PU;PA100,100;CI20;", "PU;PU;PA100,100;CI20;"},
    // DM/PL's opening and the plotter's units it chooses stay
    {'D', ";: EC1 H A U 0 0 D 10 10 ", ";:EC1 UU0 0 D10 10 U @ "},
    // HPGL scaling rewritten with the window in force; coordinates in user units
    {'H', "SC0,100,0,100;PU;PA50,50;PD;PA100,100;", "SC0,100,0,100;PU;PU;PA50,50;PD;PA100,100;"},
    {'H', "SC;", "SC;"},  // scaling off stays off
    {'H', "SC0,10,0,10;SC;", "SC0,10,0,10;SC;"},
    // a point factor as the window P1 and P2 stand for
    {'H', "SC0,10,0,20,2;", "SC0,1000,0,360;"},
    // scaling points written back, so that the user units keep their meaning
    {'H', "IP0,0,1000,1000;SC0,10,0,10;PD;PA5,5;",
     "IP0,0,1000,1000;SC0,10,0,10;PU;PA0,0;PD;PA5,5;"},
    {'H', "IP;", "IP250,596,10250,7796;"},
    {'S', "IP1,2,3,4;", "IP1,2,3,4;"},
    // SPGL scaling commands are left out; the parameters do not draw
    {'S', "SC0,100,0,100;PD;DA5,5;", "PU;MA0,0;PD;DA5,5;"},
    {'D', "W D 5 5 ", "U0 0 D5 5 U @ "},
    // device-control sequences
    {'H', "\x1b.(\x1b.I81;;17:\x1b.Y", "\x1b.(\x1b.I81;;17:\x1b.Y"},
    {'H', "\x1b.Q1234567890123PD;PA9,9;IN;SP1;", "\x1b.Q:SP1;"},
    {'D', "\x1b.(\x1b.M500:", "\x1b.(\x1b.M500:U @ "},
    // arcs: the pen goes to the start, down; the next stroke goes on from the end
    {'H', "PU;PA2000,1000;PD;AA1000,1000,90;PA0,0;", "PU;PU;PA2000,1000;PD;AA1000,1000,90;PA0,0;"},
    {'H', "PU;PA2000,1000;AA1000,1000,90;PD;PA0,0;", "PU;PU;PA1000,2000;PD;PA0,0;"},
    {'D', "U 2000 1000 D CA 1000 1000 -90 ", "UU2000 1000 DCA1000,1000,-90 U @ "},
    // commands without a handler: HPGL copies them whole; output queries and
    // the others' generic commands are left out
    // IW clips the strokes as they are written, so the clipped plot needs none
    {'H', "DF;VS10;IW0,0,9,9;SI0.2,0.3;SR1,2;LO4;OI;OS;", "DF;VS10;SI0.2,0.3;SR1,2;LO4;"},
    {'S', "CS0.2,0.3;SR1,2;DS1,2;", "CS0.2,0.3;SR1,2;"},
    {'D', "V 5 U 7 ", "U"},
    // tick lengths are left out; ticks and PE become strokes
    {'H', "PU;PA1000,1000;TL1;XT;", "PU;PU;PA1000,1000;PD;PA1000,1072;"},
    {'H', "PE:\xc3=\x47\xc2\x47\xc2;", "SP2;PU;PA0,0;PD;PA100,100;"},
    // RO is copied, and the strokes and arcs after it written in the turned system
    {'H', "RO90;PU;PA0,6000;PD;PA1000,6000;", "RO90;PU;PU;PA0,6000;PD;PA1000,6000;"},
    {'H', "RO90;PU;PA2000,6000;PD;AA1000,6000,90;", "RO90;PU;PU;PA2000,6000;PD;AA1000,6000,90;"},
};

TEST_F(ClippedPlotWriterTest, WhatEachCommandBecomes) {
  for (const PlotCase& c : kPlotCases) {
    setDialect(c.dialect);
    Outcome r = zoomedPlot(c.input);
    EXPECT_EQ(show(r.out), show(c.written)) << c.dialect << ": " << show(c.input);
    EXPECT_EQ(r.end, kTranslationCompleted) << show(c.input);
  }
}

TEST_F(ClippedPlotWriterTest, PolylinePenSelectionsWriteThePenNotItsColour) {
  settings.penColor[2] = 5;
  Outcome r = zoomedPlot("PE:\xc3;");
  EXPECT_EQ(r.out, "SP2;");
}

TEST_F(ClippedPlotWriterTest, DeviceControlAfterANulByteWritesNoNul) {
  Outcome r = zoomedPlot(std::string("\x1b\0Y", 3));
  EXPECT_EQ(show(r.out), show("\x1bY"));
}

TEST_F(ClippedPlotWriterTest, ScalingWithoutScalingPointsWritesNoScalingCommand) {
  settings.plotter.p1X = settings.plotter.p1Y = settings.plotter.p2X = settings.plotter.p2Y = 0;
  Outcome r = zoomedPlot("SC0,100,0,100;");
  EXPECT_EQ(r.error, 3);
  EXPECT_EQ(r.out, "");
}

TEST_F(ClippedPlotWriterTest, OnlyWhatIsInsideTheWindowIsWritten) {
  Outcome r =
      zoomedPlot("PU;PA-100,500;PD;PA1100,500;PA2000,2000;PA-100,-100;", {0, 0, 1000, 1000});
  EXPECT_EQ(r.out, "PU;PU;PA0,500;PD;PA1000,500;PU;PA1000,1000;PD;PA0,0;");
  EXPECT_EQ(r.vectors, 4);
}

TEST_F(ClippedPlotWriterTest, LogOfAZoomedPlot) {
  // Labels and circles are logged when the view leaves them out.
  Outcome r = zoomedPlot("IN;SP1;PA0,0;LB TEXT\x03PU;PA20000,6;LB FAR\x03" "CI50,2;PA5,6;CI50;OI;");
  EXPECT_EQ(show(r.log),
            show("\nIN: IN\nLB at 20000,6:  FAR\nFollowing circle at 20684,6:\nO: IO"));
}

// ---- a clipped plot read back ----

// An entity's numbers, LINE ends in a fixed order, for comparing drawings.
struct Shape {
  std::string type;
  std::vector<double> values;
};

std::vector<Shape> shapes(const std::vector<std::string>& entities) {
  std::vector<Shape> out;
  static const std::regex number("-?[0-9]+(\\.[0-9]+)?");
  for (const std::string& e : entities) {
    Shape s;
    s.type = e.substr(0, e.find(' '));
    std::string rest = e.substr(e.find(' ') + 1);
    // A TEXT's angle a turn apart is the same angle: -160 is 200.
    const std::size_t at = rest.find(" @");
    if (s.type == "TEXT" && at != std::string::npos) {
      const std::size_t end = rest.find(' ', at + 1);
      const double angle =
          std::fmod(std::fmod(std::stod(rest.substr(at + 2)), 360.0) + 360.0, 360.0);
      rest.replace(at + 2, end - at - 2, std::to_string(angle));
    }
    for (auto it = std::sregex_iterator(rest.begin(), rest.end(), number);
         it != std::sregex_iterator(); ++it)
      s.values.push_back(std::stod(it->str()));
    if (s.type == "LINE" && s.values.size() >= 5 &&
        std::make_pair(s.values[3], s.values[4]) < std::make_pair(s.values[1], s.values[2])) {
      std::swap(s.values[1], s.values[3]);
      std::swap(s.values[2], s.values[4]);
    }
    // A one-segment POLYLINE (pen, width, two points) either way round too:
    // the writer draws a stroke backwards when the pen stands at its end.
    if (s.type == "POLYLINE" && s.values.size() == 6 &&
        std::make_pair(s.values[4], s.values[5]) < std::make_pair(s.values[2], s.values[3])) {
      std::swap(s.values[2], s.values[4]);
      std::swap(s.values[3], s.values[5]);
    }
    out.push_back(s);
  }
  std::sort(out.begin(), out.end(), [](const Shape& a, const Shape& b) {
    return std::tie(a.type, a.values) < std::tie(b.type, b.values);
  });
  return out;
}

// True when both drawings have the same entities, numbers within `tolerance`.
::testing::AssertionResult sameDrawing(const std::vector<std::string>& a,
                                       const std::vector<std::string>& b, double tolerance) {
  std::vector<Shape> x = shapes(a), y = shapes(b);
  bool same = x.size() == y.size();
  for (std::size_t i = 0; same && i < x.size(); ++i) {
    same = x[i].type == y[i].type && x[i].values.size() == y[i].values.size();
    for (std::size_t j = 0; same && j < x[i].values.size(); ++j)
      same = std::fabs(x[i].values[j] - y[i].values[j]) <= tolerance;
  }
  if (same) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "\n" << joined(a) << "differs from\n" << joined(b);
}

struct ReadBackCase {
  char dialect;
  const char* input;
  bool fit;
  bool rotate;
  double tolerance;
};

TEST_F(ClippedPlotWriterTest, AClippedPlotReadBackDrawsWhatTheOriginalDrawsInTheWindow) {
  const ReadBackCase cases[] = {
      {'H',
       "IN;SP1;PU;PA-500,500;PD;PA5500,500,5500,5500,-500,5500;PU;PA2000,2000;PD;PR1000,0,0,"
       "1000;PA;SP2;PU;PA3000,3000;PD;AA2500,3000,90;PA100,100;PU;PA4000,4000;XT;YT;"
       "PE<=\x47\xc2\x47\xc2\x47\xc2\x47\xc2;PU;PA6000,6000;PD;PA4000,6000,4000,-100;",
       false, false, 0},
      {'D',
       "U -500 500 D 5500 500 5500 5500 -500 5500 U 2000 2000 D R 1000 0 0 1000 A P2 U 3000 "
       "3000 D 4000 4500 CA 3000 4000 -45 U 6000 6000 D 4000 6000 4000 -100 ",
       false, false, 0},
      {'S',
       "MA-500,500;DA5500,500,5500,5500,-500,5500;MA2000,2000;DR1000,0,0,1000;MA3000,3000;"
       "DA4000,4500;AA4000,4000,45;MA6000,6000;DA4000,6000,4000,-100;",
       false, false, 0},
      // user units that do not divide evenly come back within a unit's step;
      // the scaling points are written too, so the user units mean the same
      {'H',
       "IP0,0,5000,5500;SC0,1000,0,1000;PU;PA-50,50;PD;PA550,50,550,550,-50,550;PU;PA200,200;PD;"
       "PR100,0,0,100;"
       "PU;PA301,307;PD;AA250,300,90;PA10,10;",
       false, false, 11},
      // real scaling, turned over on Y as fig2dev writes it, and isotropic:
      // written back as the window P1 and P2 stand for
      {'H',
       "IP0,8000,12000,0;SC-3.25,8.75,-2.25,5.75;PU;PA-1,-1;PD;PA4,-1,4,3,-1,3;PU;PA1,1;PD;"
       "AA1.5,1,90;PA0.5,0.25;",
       false, false, 2},
      {'H', "SC0,100,0,100,1;PU;PA10,10;PD;PA40,10,40,40;PU;PA20,20;PD;AA25,20,90;PA5.5,5;",
       false, false, 2},
      // fitted, straight and turned a quarter
      {'H',
       "PU;PA-500,500;PD;PA5500,500,5500,5500,-500,5500;PU;PA3000,3000;PD;AA2500,3000,90;"
       "PA100,100;",
       true, false, 2},
      {'H',
       "PU;PA-500,500;PD;PA5500,500,5500,5500,-500,5500;PU;PA3000,3000;PD;AA2500,3000,90;"
       "PA100,100;",
       true, true, 2},
      // text paths: the DV in force (set before a label left out) goes along,
      // so that the stacked labels, CP and the pen after them read back alike;
      // plain and fitted
      {'H',
       "PU;PA8000,8000;DV1;LBX\x03PU;PA2000,3000;LO3;LBAB\r\nC\x03" "CP;LBD\x03PU;PA1000,1000;"
       "DV2,1;LO1;LBEF\r\nG\x03PD;PR100,0;",
       false, false, 0},
      {'H',
       "PU;PA8000,8000;DV1;LBX\x03PU;PA2000,3000;LO3;LBAB\r\nC\x03" "CP;LBD\x03PU;PA1000,1000;"
       "DV2,1;LO1;LBEF\r\nG\x03PD;PR100,0;",
       true, false, 2},
      // turned by RO: the window is on the paper, where rotated y 5720 and
      // beyond falls (paper x = 10720 - y); plain and fitted
      {'H',
       "RO90;PU;PA500,4000;PD;PA500,7000,4500,7000,4500,9500;PU;PA2000,8000;PD;AA2500,8000,90;"
       "PA3000,6000;EA3500,6500;",
       false, false, 0},
      {'H',
       "RO270;PU;PA3000,500;PD;PA6000,1500,7000,4500,9000,6000;PU;PA5000,2000;PD;"
       "AA5500,2000,90;PA4000,3000;",
       true, true, 2},
  };
  for (const ReadBackCase& c : cases) {
    setDialect(c.dialect);
    auto setUp = [&c](TranslationRun& run) {
      windowOf(0, 0, 5000, 5000);
      if (c.fit) {
        run.fit.enabled = true;
        run.fit.rotate = c.rotate;
        run.fit.range = OutputRange{1000, 1000, 9000, 7000};
        chooseFitFactor(run.fit);
      }
    };
    Options dxf;
    dxf.zoom = true;
    dxf.setUp = setUp;
    const std::vector<std::string> original = dxfEntities(translate(c.input, dxf).out);
    Options plot = dxf;
    plot.output = TranslationOutput::kPlot;
    const Outcome clipped = translate(c.input, plot);
    ASSERT_EQ(clipped.end, kTranslationCompleted) << show(c.input);
    const Outcome readBack = translate(clipped.out);
    EXPECT_EQ(readBack.end, kTranslationCompleted) << show(clipped.out);
    ASSERT_GE(original.size(), 3u) << joined(original);
    EXPECT_TRUE(sameDrawing(dxfEntities(readBack.out), original, c.tolerance))
        << c.dialect << ": " << show(c.input) << "\nclipped plot: " << show(clipped.out);
  }
}

}  // namespace
}  // namespace kestrova

namespace kestrova {
namespace {

using namespace translate_test;

TEST_F(ClippedPlotWriterTest, WholePlotFilesClippedAndReadBack) {
  std::vector<std::string> files;
  for (const char* dir : {"/data/samples", "/tests/data/plotlang"}) {
    for (const auto& e :
         std::filesystem::directory_iterator(std::string(KESTROVA_SOURCE_DIR) + dir)) {
      const std::string ext = e.path().extension().string();
      if (ext == ".plt" || ext == ".hpgl") files.push_back(e.path().string());
    }
  }
  std::sort(files.begin(), files.end());
  int compared = 0;
  for (const std::string& path : files) {
    setDialect(path.find("dmpl") != std::string::npos ? 'D' : 'H');
    const std::string input = readWholeFile(path);
    Options dxf;
    dxf.zoom = true;
    dxf.setUp = [](TranslationRun&) { windowOf(2000, 1500, 6000, 5000); };
    const Outcome original = translate(input, dxf);
    if (original.end != kTranslationCompleted) continue;  // stops at an unknown command
    Options plot = dxf;
    plot.output = TranslationOutput::kPlot;
    const Outcome clipped = translate(input, plot);
    const Outcome readBack = translate(clipped.out);
    EXPECT_EQ(readBack.end, kTranslationCompleted) << path;
    // user scaling written back in user units rounds by up to a unit's step
    EXPECT_TRUE(sameDrawing(dxfEntities(readBack.out), dxfEntities(original.out), 3))
        << path;
    ++compared;
  }
  EXPECT_GE(compared, 6);
}


// ---- the randomised round trip ----

// A plot of random strokes in `dialect`: absolute and relative pairs (with
// fractions under user scaling), pens, line types, labels of one or two lines
// and circles; in HPGL also polyline-encoded runs, arcs, label origins,
// directions (DI, DR), slant and extra space, text paths (DV), printed
// terminators and input windows; in SPGL label directions; in DM/PL label
// options.
std::string randomPlot(std::mt19937& rng, char dialect) {
  auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  auto coordinate = [&](bool fractions, int range) {
    const int whole = pick(range) - range / 8;
    if (!fractions || pick(2) == 0) return std::to_string(whole);
    return std::to_string(whole) + "." + std::to_string(pick(100));
  };
  std::string p;
  bool scaled = false;
  if (dialect == 'H' && pick(3) == 0) {
    p += "SC0,100,0," + std::to_string(60 + pick(80)) + ";";
    scaled = true;
  }
  const int range = scaled ? 110 : 9000;
  const int commands = 5 + pick(30);
  auto labelText = [&]() {
    std::string text = pick(2) == 0 ? "label" : "AB";
    if (pick(4) == 0) text += "\r\nline two";
    return text;
  };
  for (int i = 0; i < commands; ++i) {
    const int what = pick(16);
    if (what >= 12) {
      // Labels and what places them, circles and input windows.
      if (dialect == 'D') {
        if (what == 12) p += "S(S" + std::to_string(1 + pick(30)) + ")" + labelText() + "_ ";
        else if (what == 13) p += "S(X" + std::to_string(pick(3) - 1) + ",Y1)" + labelText() + "_ ";
        else p += "CC " + coordinate(false, range) + " " + coordinate(false, range) + " " +
                  std::to_string(1 + pick(800)) + " ";
      } else if (dialect == 'S') {
        if (what == 12) p += "RC" + std::to_string(pick(3) - 1) + "," + std::to_string(pick(3) - 1) + ";";
        else if (what == 13) p += "TX" + labelText() + ";";
        else p += "CI" + coordinate(false, range) + "," + coordinate(false, range) + "," +
                  std::to_string(1 + pick(800)) + ";";
      } else if (what == 12) {
        if (pick(4) == 0) p += "ES" + std::to_string(pick(3)) + ",0.5;SL0." + std::to_string(pick(9)) + ";";
        if (pick(3) == 0)
          p += "DV" + std::to_string(pick(4)) + "," + std::to_string(pick(2)) + ";";
        p += "LO" + std::to_string(pick(20)) + ";LB" + labelText() + "\x03";
      } else if (what == 13) {
        p += (pick(2) == 0 ? "DI" : "DR") + std::to_string(pick(5) - 2) + "," +
             std::to_string(pick(5) - 2) + ";LB" + labelText() + "\x03";
        if (pick(4) == 0) p += "DT#,0;LB" + labelText() + "#DT;";
      } else if (what == 14 && !scaled) {
        if (pick(3) == 0) {
          p += "IW;";
        } else {
          const int x = pick(6000), y = pick(4000);
          p += "IW" + std::to_string(x) + "," + std::to_string(y) + "," +
               std::to_string(x + 500 + pick(5000)) + "," + std::to_string(y + 500 + pick(4000)) + ";";
        }
      } else if (!scaled) {
        p += "CI" + std::to_string(1 + pick(800)) + ";";
      }
      continue;
    }
    if (dialect == 'D') {
      if (what < 3) p += "U " + coordinate(false, range) + " " + coordinate(false, range) + " ";
      else if (what < 7) p += "D " + coordinate(false, range) + " " + coordinate(false, range) + " ";
      else if (what == 7) p += "R D " + std::to_string(pick(600) - 300) + " " +
                               std::to_string(pick(600) - 300) + " A ";
      else if (what == 8) p += "P" + std::to_string(1 + pick(8)) + " ";
      else if (what == 9) p += "L" + std::to_string(pick(7)) + " ";
      else if (what == 10) p += "S label_ ";
      else p += "D " + coordinate(false, range) + " " + coordinate(false, range) + " ";
      continue;
    }
    const std::string up = dialect == 'H' ? "PU;PA" : "MA";
    const std::string down = dialect == 'H' ? "PD;PA" : "DA";
    const std::string rel = dialect == 'H' ? "PD;PR" : "DR";
    const std::string back = dialect == 'H' ? "PA;" : "";
    const std::string sep = ",";
    if (what < 3) {
      p += up + coordinate(scaled, range) + sep + coordinate(scaled, range) + ";";
    } else if (what < 6) {
      p += down;
      const int points = 1 + pick(5);
      for (int k = 0; k < points; ++k)
        p += (k ? "," : "") + coordinate(scaled, range) + sep + coordinate(scaled, range);
      p += ";";
    } else if (what == 6) {
      p += rel + coordinate(scaled, range / 10) + sep + coordinate(scaled, range / 10) + ";" + back;
    } else if (what == 7) {
      p += "SP" + std::to_string(1 + pick(8)) + ";";
    } else if (what == 8) {
      p += "LT" + (pick(3) == 0 ? std::string() : std::to_string(pick(7))) + ";";
    } else if (what == 9) {
      p += dialect == 'H' ? "LBlabel\x03" : "TXlabel;";
    } else if (dialect == 'H' && what == 10 && !scaled) {
      // A circle, then strokes or an arc: the pen must go down again after it.
      // (A zoomed DXF leaves circles out; under unequal scales the read-back
      // draws them as chords, so they stand only where the scale is one.)
      p += "CI" + std::to_string(1 + pick(scaled ? 10 : 800)) + ";";
    } else if (dialect == 'H') {
      // A polyline-encoded run of relative pairs, or an arc.
      if (pick(2) == 0 && !scaled) {
        p += "PE";
        const int pairs = 1 + pick(4);
        for (int k = 0; k < 2 * pairs; ++k) {
          int v = pick(1000) - 500;
          uint32_t u = v < 0 ? (static_cast<uint32_t>(-v) << 1) | 1u : static_cast<uint32_t>(v) << 1;
          while (u >= 64) {
            p += static_cast<char>(63 + (u & 63));
            u >>= 6;
          }
          p += static_cast<char>(191 + u);
        }
        p += ";";
      } else {
        p += "PD;AA" + coordinate(false, range) + "," + coordinate(false, range) + "," +
             std::to_string(pick(360) - 180) + ";";
      }
    } else {
      p += down + coordinate(false, range) + sep + coordinate(false, range) + ";";
    }
  }
  return p;
}

// The circles and labels of a listing.
std::vector<std::string> circlesAndTexts(const std::vector<std::string>& entities) {
  std::vector<std::string> out;
  for (const std::string& e : entities)
    if (e.rfind("CIRCLE", 0) == 0 || e.rfind("TEXT", 0) == 0) out.push_back(e);
  return out;
}

// The strokes of a listing, each with its ends in order, sorted; and how many
// arcs it holds.
std::vector<std::string> strokesOf(const std::vector<std::string>& entities, int* arcs) {
  std::vector<std::string> out;
  *arcs = 0;
  for (const std::string& e : entities) {
    if (e.rfind("ARC", 0) == 0) ++*arcs;
    if (e.rfind("LINE", 0) != 0 && e.rfind("POLYLINE", 0) != 0) continue;
    std::istringstream words(e);
    std::vector<std::string> w;
    for (std::string x; words >> x;) w.push_back(x);
    // LINE layer a b [type] / POLYLINE layer width a b
    const std::size_t at = w[0] == "LINE" ? 2 : 3;
    if (w.size() < at + 2) continue;
    if (w[at + 1] < w[at]) std::swap(w[at], w[at + 1]);
    std::string s;
    for (const std::string& x : w) s += x + " ";
    out.push_back(s);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// A clipped plot, read back, draws what the zoomed DXF of the same view
// holds: the same strokes to the unit, and as many arcs. Both dialect writers
// (and SPGL's), with and without user scaling, fitted or not; a fixed seed.
TEST_F(ClippedPlotWriterTest, RandomPlotsClippedAndReadBackDrawTheZoomedDxf) {
  std::mt19937 rng(20261220);
  int compared = 0, strokes = 0, texts = 0;
  for (int n = 0; n < 300; ++n) {
    const char dialect = "HDS"[n % 3];
    setDialect(dialect);
    const std::string input = randomPlot(rng, dialect);
    const int32_t x0 = static_cast<int32_t>(rng() % 4000), y0 = static_cast<int32_t>(rng() % 3000);
    const int32_t w = 500 + static_cast<int32_t>(rng() % 5000);
    const bool fit = rng() % 3 == 0;
    auto setUp = [&](TranslationRun& run) {
      windowOf(x0, y0, x0 + w, y0 + w * 3 / 4);
      if (fit) {
        run.fit.enabled = true;
        run.fit.rotate = false;
        run.fit.range = OutputRange{500, 500, 9500, 7000};
        chooseFitFactor(run.fit);
      }
    };
    Options dxf;
    dxf.zoom = true;
    dxf.setUp = setUp;
    const Outcome original = translate(input, dxf);
    ASSERT_EQ(original.end, kTranslationCompleted) << show(input);
    Options plot = dxf;
    plot.output = TranslationOutput::kPlot;
    const Outcome clipped = translate(input, plot);
    ASSERT_EQ(clipped.end, kTranslationCompleted) << show(input);
    const Outcome readBack = translate(clipped.out);
    ASSERT_EQ(readBack.end, kTranslationCompleted) << show(clipped.out);
    int arcsBefore, arcsAfter;
    const std::vector<std::string> before = strokesOf(dxfEntities(original.out), &arcsBefore);
    const std::vector<std::string> after = strokesOf(dxfEntities(readBack.out), &arcsAfter);
    EXPECT_EQ(joined(after), joined(before))
        << dialect << (fit ? " fitted" : "") << " window " << x0 << "," << y0 << " " << w
        << "\nplot: " << show(input) << "\nclipped: " << show(clipped.out);
    EXPECT_EQ(arcsAfter, arcsBefore) << show(input) << "\nclipped: " << show(clipped.out);
    // Circles and labels where they stood, as large and turned as they were
    // (a fitted label's size and direction are written in decimals).
    EXPECT_TRUE(sameDrawing(circlesAndTexts(dxfEntities(readBack.out)),
                            circlesAndTexts(dxfEntities(original.out)), fit ? 1.01 : 0))
        << dialect << (fit ? " fitted" : "") << " window " << x0 << "," << y0 << " " << w
        << "\nplot: " << show(input) << "\nclipped: " << show(clipped.out);
    if (HasFailure()) return;  // one case is enough to read
    texts += static_cast<int>(circlesAndTexts(dxfEntities(original.out)).size());
    strokes += static_cast<int>(before.size());
    ++compared;
  }
  EXPECT_EQ(compared, 300);
  EXPECT_GT(strokes, 1000);
  EXPECT_GT(texts, 100);
}

// A relative move after SC goes on from the pen at plotter 0,0 (user
// -2.5,-8.77), to 790,475: the first two strokes run below the window, and
// the zoomed DXF and the clipped plot read back hold the third alone.
TEST_F(ClippedPlotWriterTest, ARelativeMoveAfterScalingGoesOnFromThePen) {
  const std::string input = "SC0,100,0,106;PD;PR7.90,7;PA;PD;PA28,-2,72,29.95;";
  Options dxf;
  dxf.zoom = true;
  dxf.setUp = [](TranslationRun&) { windowOf(1482, 612, 5116, 3337); };
  Options plot = dxf;
  plot.output = TranslationOutput::kPlot;
  const std::string zoomed = joined(dxfEntities(translate(input, dxf).out));
  EXPECT_EQ(zoomed, "LINE 1 3356,612 5116,1480\n");
  const Outcome clipped = translate(input, plot);
  EXPECT_EQ(joined(dxfEntities(translate(clipped.out).out)), zoomed) << show(clipped.out);
}

// The circle of the issue: "PU;PA100,100;PD;PA200,200;CI50;PD;PA300,300;
// AA300,200,90;" zoomed 1:1 keeps the stroke and the arc after the circle.
TEST_F(ClippedPlotWriterTest, StrokesAfterACircleKeepTheirPenDown) {
  for (const char* input : {"PU;PA100,100;PD;PA200,200;CI50;PD;PA300,300;AA300,200,90;",
                            "PU;PA100,100;PD;PA200,200;CI50;PE=\x47\xc2\x47\xc2;"}) {
    const Outcome clipped = zoomedPlot(input);
    const Outcome readBack = translate(clipped.out);
    Options dxf;
    dxf.zoom = true;
    int arcs, arcsBack;
    const std::vector<std::string> zoomed = strokesOf(dxfEntities(translate(input, dxf).out), &arcs);
    EXPECT_EQ(joined(strokesOf(dxfEntities(readBack.out), &arcsBack)), joined(zoomed))
        << show(clipped.out);
    EXPECT_EQ(arcsBack, arcs) << show(clipped.out);
    EXPECT_EQ(zoomed.size(), 2u) << show(input);
  }
}

// With SC0,10,0,10 a user unit is a thousand plotter units: the clipped plot
// writes the decimals a point needs to read back to the unit.
TEST_F(ClippedPlotWriterTest, UserUnitsAreWrittenWithTheDecimalsTheyNeed) {
  const Outcome clipped =
      zoomedPlot("SC0,10,0,10;PU;PA1,1;PD;PA5,5;", {0, 0, 5000, 5000});
  // Cut at X 5000 (user 4.75), 1.5 user units above P1's 596 at 720 a unit.
  EXPECT_EQ(show(clipped.out), show("SC0,10,0,10;PU;PU;PA1,1;PD;PA4.75,4.75;"));
}

}  // namespace
}  // namespace kestrova
