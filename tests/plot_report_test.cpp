#include "insight/plot_report.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "insight/plot_timing.h"
#include "test_support.h"
#include "translate_test_support.h"

namespace kestrova {
namespace {

using translate_test::TranslateTest;

class PlotReportTest : public TranslateTest {
 protected:
  void SetUp() override {
    TranslateTest::SetUp();
    settings.plotterPort = 5;  // a parallel port: no transfer time unless a test asks
    speeds_ = dir_.path + "/KESTRV.SPD";
    test::writeWholeFile(speeds_,
                         "! test speeds\n"
                         "TEST 10 5 1 0.5 2\n"
                         "SHORT 10 5 1 0 0\n"
                         "HP 20 20 2 0 0\n"
                         "* 30 30 3 0 0\n");
    setSpeedsFilePath(speeds_);
    setModel("TEST");
  }
  void TearDown() override {
    setSpeedsFilePath("");
    TranslateTest::TearDown();
  }
  static void setModel(const char* model) {
    std::snprintf(settings.plotter.model, sizeof settings.plotter.model, "%s", model);
  }
  PlotReport report(const std::string& plot) {
    PlotStream stream;
    stream.openMemory(plot.data(), plot.size());
    PlotReport r;
    r.file = "memory";
    EXPECT_EQ(reportPlot(stream, r), 1) << plot;
    return r;
  }
  test::TempDir dir_;
  std::string speeds_;
};

TEST_F(PlotReportTest, PensLengthsTravelLiftsChangesAndExtent) {
  const PlotReport r =
      report("IN;SP1;PU0,0;PD400,0,400,300;PU;SP2;PA800,800;PD1200,800;PU;SP1;PA0,0;PD0,100;");
  ASSERT_EQ(r.pens.size(), 2u);
  EXPECT_EQ(r.pens[0].pen, 1);
  EXPECT_DOUBLE_EQ(r.pens[0].downLength, 800.0);
  EXPECT_EQ(r.pens[0].strokes, 2);
  EXPECT_EQ(r.pens[1].pen, 2);
  EXPECT_DOUBLE_EQ(r.pens[1].downLength, 400.0);
  EXPECT_EQ(r.pens[1].strokes, 1);
  // 400,300 to 800,800 (640.31...), then 1200,800 back to the origin.
  EXPECT_NEAR(r.penUpTravel, std::hypot(400.0, 500.0) + std::hypot(1200.0, 800.0), 1e-9);
  EXPECT_EQ(r.lifts, 3);
  EXPECT_EQ(r.penChanges, 2);
  EXPECT_TRUE(r.drawn);
  EXPECT_EQ(r.minX, 0);
  EXPECT_EQ(r.minY, 0);
  EXPECT_EQ(r.maxX, 1200);
  EXPECT_EQ(r.maxY, 800);
  EXPECT_EQ(r.commands, 19);  // pairs included, the end of the file not
  EXPECT_TRUE(r.fits());

  const std::string text = reportText(r);
  EXPECT_NE(text.find("Pens used:       1, 2\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Pen changes:     2\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Extent:          30.0 x 20.0 mm, from 0.0,0.0 to 30.0,20.0 mm\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("the drawing fits"), std::string::npos) << text;
}

TEST_F(PlotReportTest, OverflowNamesEachSideAndJsonSaysIt) {
  // The built-in HP7475 page runs from 0,0 to 10720,8168.
  const PlotReport r = report("PU-400,100;PD11120,100,11120,8568;");
  EXPECT_FALSE(r.fits());
  EXPECT_DOUBLE_EQ(r.overLeft(), 10.0);
  EXPECT_DOUBLE_EQ(r.overRight(), 10.0);
  EXPECT_DOUBLE_EQ(r.overBottom(), 0.0);
  EXPECT_DOUBLE_EQ(r.overTop(), 10.0);
  EXPECT_NE(reportText(r).find("overflows left by 10.0 mm, right by 10.0 mm, top by 10.0 mm"),
            std::string::npos)
      << reportText(r);
  const std::string json = reportJson(r);
  EXPECT_NE(json.find("\"fits\": false"), std::string::npos) << json;
  EXPECT_NE(json.find("\"overflowMillimetres\": {\"left\": 10.00, \"right\": 10.00, \"bottom\": "
                      "0.00, \"top\": 10.00}"),
            std::string::npos)
      << json;
}

// An unknown command is skipped as a plotter skips it and counted; one that
// opens the file stops the reading (no plot).
TEST_F(PlotReportTest, UnknownCommandsAreCountedAndAFileOpeningWithOneStops) {
  PlotStream stream;
  const std::string plot = "PU;PA0,0;PD100,0;ZZ;PD200,0;";
  stream.openMemory(plot.data(), plot.size());
  PlotReport r;
  EXPECT_EQ(reportPlot(stream, r), 1);
  EXPECT_EQ(r.unknownCommands, 1);
  EXPECT_FALSE(r.readingStopped);
  ASSERT_EQ(r.pens.size(), 1u);
  EXPECT_DOUBLE_EQ(r.pens[0].downLength, 200.0);
  PlotStream noPlot;
  const std::string junk = "ZZ;PU;PA0,0;PD100,0;";
  noPlot.openMemory(junk.data(), junk.size());
  PlotReport stopped;
  EXPECT_EQ(reportPlot(noPlot, stopped), 0);
  EXPECT_EQ(stopped.unknownCommands, 1);
  EXPECT_TRUE(stopped.readingStopped);
  EXPECT_NE(reportText(stopped).find("(reading stopped there)"), std::string::npos);
}

// The figures of the time model worked out by hand: a = 981 cm/s^2 for 1 g,
// a move of d at top speed v takes (d - v^2/a)/v + 2v/a, or 2 sqrt(d/a) when
// it is too short to reach v.
TEST(PlotTiming, MoveTimeTriangleAndTrapezoid) {
  const struct {
    double d, v, a, seconds;
  } cases[] = {
      {10.0, 5.0, 981.0, 2.0 + 5.0 / 981.0},    // trapezoid
      {0.01, 5.0, 981.0, 2.0 * std::sqrt(0.01 / 981.0)},  // triangle
      {25.0 / 981.0, 5.0, 981.0, 10.0 / 981.0}, // just reaches the top speed
      {0.0, 5.0, 981.0, 0.0},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(moveTime(c.d, c.v, c.a), c.seconds, 1e-12) << c.d << " cm at " << c.v;
}

TEST_F(PlotReportTest, TimeOfHandWorkedPlots) {
  const double a = kStandardGravity;
  const struct {
    const char* model;
    std::string plot;
    double seconds;
  } cases[] = {
      // A 10 cm square at the model's 5 cm/s pen-down speed, one lift of 0.5 s.
      {"TEST", "PU0,0;PD4000,0,4000,4000,0,4000,0,0;PU;", 4 * (2.0 + 5.0 / a) + 0.5},
      // A metre at VS2: (100 - 4/a)/2 + 4/a, and the lift.
      {"TEST", "VS2;PU0,0;PD40000,0;", 50.0 + 2.0 / a + 0.5},
      // VS above the slew speed is held to it; VS; alone goes back to the default.
      {"TEST", "VS50;PU0,0;PD40000,0;VS;PD40000,4000;", (100 - 100 / a) / 10 + 20 / a +
                                                            (2.0 + 5.0 / a) + 0.5},
  };
  for (const auto& c : cases) {
    setModel(c.model);
    EXPECT_NEAR(report(c.plot).estimatedSeconds, c.seconds, 1e-9) << c.plot;
  }
  // Many short strokes: acceleration, not the speed, sets their time. 100
  // strokes of 4 units (0.01 cm) with 99 pen-up moves of 4 units between.
  setModel("SHORT");
  std::string plot = "PU0,0;";
  for (int i = 0; i < 100; ++i)
    plot += "PU" + std::to_string(8 * i) + ",0;PD" + std::to_string(8 * i + 4) + ",0;";
  const double shortMove = 2.0 * std::sqrt(0.01 / a);
  EXPECT_NEAR(report(plot).estimatedSeconds, 199 * shortMove, 1e-9);
  EXPECT_GT(199 * shortMove, 3 * 199 * 0.01 / 5.0);  // three times what speed alone gives
}

TEST_F(PlotReportTest, NeverLessThanTheBytesTakeOnTheSerialLine) {
  settings.plotterPort = 1;
  settings.baudRate = 300;
  settings.dataBits = 7;
  settings.parity = 3;  // even: start, 7 data, parity, 1 stop = 10 bits
  settings.stopBits = 1;
  const std::string plot = "PU0,0;PD4,0;" + std::string(3000, ';');
  const PlotReport r = report(plot);
  EXPECT_NEAR(r.transferSeconds, plot.size() / 30.0, 1e-9);
  EXPECT_DOUBLE_EQ(r.estimatedSeconds, r.transferSeconds);
  EXPECT_LT(r.motionSeconds, r.transferSeconds);
}

TEST_F(PlotReportTest, SpeedsLineByModelPrefixOrDefault) {
  const struct {
    const char* model;
    const char* line;
    double slew;
  } cases[] = {
      {"TEST", "TEST", 10}, {"HP7475", "HP", 20}, {"DMP-29", "*", 30}, {"TESTER", "TEST", 10}};
  for (const auto& c : cases) {
    const PlotterSpeeds s = speedsForModel(speeds_, c.model);
    EXPECT_EQ(s.line, c.line) << c.model;
    EXPECT_DOUBLE_EQ(s.slew, c.slew) << c.model;
  }
  const PlotterSpeeds none = speedsForModel(dir_.path + "/missing", "TEST");
  EXPECT_EQ(none.line, "");
  EXPECT_DOUBLE_EQ(none.slew, PlotterSpeeds{}.slew);
  std::string model;
  PlotterSpeeds s;
  for (const char* bad : {"", "! X 1 1 1 0 0", "X 1 1 1 0", "X 0 1 1 0 0", "X 1 1 1 -1 0",
                          "X 1 1 nan 0 0"})
    EXPECT_FALSE(readSpeedsLine(bad, model, s)) << bad;
}

TEST(PlotTiming, DurationsAsTheReportWritesThem) {
  const struct {
    double seconds;
    const char* text;
  } cases[] = {{0, "0 s"}, {44.6, "45 s"}, {725, "12 min 5 s"}, {7800, "2 h 10 min"},
               {3599.6, "1 h 0 min"}};
  for (const auto& c : cases) EXPECT_EQ(formatDuration(c.seconds), c.text) << c.seconds;
  EXPECT_EQ(formatCount(18776), "18,776");
  EXPECT_EQ(formatCount(100), "100");
  EXPECT_EQ(formatMetres(41200 * 40.0, 40.0), "41.2 m");
}

// The report of the plots of real programs agrees with their DXF drawing:
// per pen (layer) the length of every line, and the extent of them all.
TEST_F(PlotReportTest, CorpusAgreesWithItsDrawing) {
  setModel("HP7475");
  const char* files[] = {"inkscape_drawing.plt", "pstoedit_curves.plt", "gnuplot_waves.plt",
                         "gnuplot_polar.plt",    "fig2dev_shapes.plt",  "plotutils_graph.plt",
                         "hp2xx_colors.plt",     "hp2xx_iw.plt",        "hp2xx_pw.plt"};
  for (const char* name : files) {
    const std::string plot = test::readWholeFile(std::string(KESTROVA_TEST_DATA) + "/acceptance/" + name);
    ASSERT_FALSE(plot.empty()) << name;
    std::map<std::string, double> lengths;
    double minX = 1e18, minY = 1e18, maxX = -1e18, maxY = -1e18;
    auto point = [&](double x, double y) {
      minX = std::min(minX, x), maxX = std::max(maxX, x);
      minY = std::min(minY, y), maxY = std::max(maxY, y);
    };
    for (const std::string& e : translate_test::dxfEntities(translate_test::translate(plot).out)) {
      std::istringstream in(e);
      std::string type, layer, word;
      in >> type >> layer;
      if (type != "LINE" && type != "POLYLINE") continue;
      double px = 0, py = 0;
      bool first = true;
      while (in >> word) {
        double x, y;
        if (std::sscanf(word.c_str(), "%lf,%lf", &x, &y) != 2) continue;
        point(x, y);
        if (!first) lengths[layer] += std::hypot(x - px, y - py);
        px = x, py = y, first = false;
      }
    }
    const PlotReport r = report(plot);
    double total = 0.0;
    for (const auto& [layer, length] : lengths) total += length;
    EXPECT_NEAR(r.totalDownLength(), total, 1e-6 * total + 1e-6) << name;
    EXPECT_EQ(r.pens.size(), lengths.size()) << name;
    if (r.drawn) {
      EXPECT_EQ(r.minX, minX) << name;
      EXPECT_EQ(r.minY, minY) << name;
      EXPECT_EQ(r.maxX, maxX) << name;
      EXPECT_EQ(r.maxY, maxY) << name;
    } else {
      EXPECT_TRUE(lengths.empty()) << name;
    }
  }
}

TEST(PlotInformation, CommandLineReportsInTextAndJson) {
  const std::string file = std::string(KESTROVA_TEST_DATA) + "/acceptance/inkscape_drawing.plt";
  int status = -1;
  const std::string text =
      test::runShell(std::string(KESTROVA_EXE) + " --info " + test::shellQuote(file), &status);
  EXPECT_EQ(status, 0) << text;
  EXPECT_NE(text.find("Read as:         HPGL"), std::string::npos) << text;
  EXPECT_NE(text.find("Estimated time:"), std::string::npos) << text;
  const std::string json = test::runShell(
      std::string(KESTROVA_EXE) + " --info --json " + test::shellQuote(file) +
          " | python3 -c 'import json,sys; d=json.load(sys.stdin); print(d[\"dialect\"], "
          "len(d[\"pens\"]))'",
      &status);
  EXPECT_EQ(status, 0) << json;
  EXPECT_EQ(json, "HPGL 1\n");
  test::runShell(std::string(KESTROVA_EXE) + " --info missing.plt 2>/dev/null", &status);
  EXPECT_EQ(status, 1);
}

}  // namespace
}  // namespace kestrova
