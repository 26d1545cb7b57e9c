#include "insight/pen_travel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "insight/plot_report.h"
#include "test_support.h"
#include "translate_test_support.h"

namespace kestrova {
namespace {

using translate_test::TranslateTest;

class PenTravelTest : public TranslateTest {
 protected:
  std::string optimised(const std::string& plot, const TravelOptions& options = {}) {
    PlotStream stream;
    stream.openMemory(plot.data(), plot.size());
    std::string bytes;
    {
      OutputSink sink(&bytes);
      EXPECT_EQ(optimisePlot(stream, sink, options), 1) << plot;
      sink.flush();
    }
    return bytes;
  }
  PlotReport report(const std::string& plot) {
    PlotStream stream;
    stream.openMemory(plot.data(), plot.size());
    PlotReport r;
    reportPlot(stream, r);
    return r;
  }
};

// What a DXF drawing holds, in an order of its own: each line as a segment
// from its lower end (the direction a stroke is drawn in may change), the
// segments of polylines the same, circles, arcs and texts as written.
// An arc starts exactly at the pen, and the pen's place in the optimised
// plot is the same to the plotter unit, not to its fraction: the same arc
// (layer, centre, radius) whose angles agree within a hundredth of a degree
// is no difference.
void dropArcsThatAgree(std::vector<std::string>& lost, std::vector<std::string>& gained) {
  auto split = [](const std::string& e, std::string& head, double& a, double& b) {
    const std::size_t dots = e.find("..");
    const std::size_t space = e.rfind(' ', dots);
    if (e.rfind("ARC", 0) != 0 || dots == std::string::npos || space == std::string::npos)
      return false;
    head = e.substr(0, space);
    a = std::stod(e.substr(space + 1, dots - space - 1));
    b = std::stod(e.substr(dots + 2));
    return true;
  };
  for (auto l = lost.begin(); l != lost.end();) {
    std::string lh, gh;
    double la, lb, ga, gb;
    auto match = gained.end();
    if (split(*l, lh, la, lb)) {
      for (auto g = gained.begin(); g != gained.end(); ++g) {
        if (split(*g, gh, ga, gb) && gh == lh && std::fabs(ga - la) < 0.01 &&
            std::fabs(gb - lb) < 0.01) {
          match = g;
          break;
        }
      }
    }
    if (match == gained.end()) {
      ++l;
      continue;
    }
    gained.erase(match);
    l = lost.erase(l);
  }
}

std::vector<std::string> drawingOf(const std::string& plot) {
  std::vector<std::string> out;
  for (const std::string& e : translate_test::dxfEntities(translate_test::translate(plot).out)) {
    std::istringstream in(e);
    std::string type, layer;
    in >> type >> layer;
    if (type != "LINE" && type != "POLYLINE") {
      out.push_back(e);
      continue;
    }
    std::vector<std::string> points;
    std::string word, rest;
    while (in >> word) {
      if (word.find(',') != std::string::npos && word[0] != 'w')
        points.push_back(word);
      else
        rest += " " + word;
    }
    for (std::size_t i = 1; i < points.size(); ++i) {
      std::string a = points[i - 1], b = points[i];
      if (b < a) std::swap(a, b);
      if (a == b) continue;  // a dot draws nothing a plotter's reading would keep
      out.push_back(type.substr(0, 1) + " " + layer + " " + a + " " + b + rest);
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Generated plots of every dialect: pen changes, absolute and relative moves,
// line types, labels, and in HPGL figures, scaling, IW, RO, PE and fractions.
struct PlotGenerator {
  std::mt19937 random;
  Dialect dialect;
  int pick(int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); }
  // RO turns P1 and P2 with the paper, so that under SC the two axes take
  // different scales: a circle is then drawn in chords from the pen's
  // position in user units, which the optimised plot can give only to the
  // plotter unit. A plot takes one of the two.
  bool rotates = false, scales = false;
  // The same for fractions of a unit and arcs: an arc from the pen turns the
  // pen's fractions (which a plotter drops) through its sweep.
  bool fractions = false, arcs = false;
  // Labels under IW: the DXF drawing keeps them where IW leaves them out of
  // a clipped plot (a plotter clips them too).
  bool windowed = false;
  int coordinate() { return pick(8000); }
  int delta() { return pick(800) - 400; }

  static std::string peNumber(int v) {
    uint32_t n = v < 0 ? (static_cast<uint32_t>(-v) << 1) | 1u : static_cast<uint32_t>(v) << 1;
    std::string s;
    while (n >= 64) {
      s.push_back(static_cast<char>(63 + n % 64));
      n /= 64;
    }
    s.push_back(static_cast<char>(191 + n));
    return s;
  }

  std::string hpgl() {
    std::string p = "IN;SP1;";
    const int n = 10 + pick(40);
    for (int i = 0; i < n; ++i) {
      switch (pick(18)) {
        case 0:
          p += "SP" + std::to_string(1 + pick(4)) + ";";
          break;
        case 1:
        case 2:
          p += "PU" + std::to_string(coordinate()) + "," + std::to_string(coordinate()) + ";";
          break;
        case 3:
        case 4:
        case 5: {
          p += "PD";
          const int k = 1 + pick(4);
          for (int j = 0; j < k; ++j)
            p += (j ? "," : "") + std::to_string(coordinate()) + "," + std::to_string(coordinate());
          p += ";";
          break;
        }
        case 6:
          p += "PR;PD" + std::to_string(delta()) + "," + std::to_string(delta()) + "," +
               std::to_string(delta()) + "," + std::to_string(delta()) + ";PA;";
          break;
        case 7:
          p += "PU;PR" + std::to_string(delta()) + "," + std::to_string(delta()) + ";PA;";
          break;
        case 8:
          p += "LT" + std::to_string(pick(7)) + ";";
          break;
        case 9:
          if (windowed) break;
          p += "LBK" + std::to_string(i) + "\x03";
          break;
        case 10:
          p += "CI" + std::to_string(50 + pick(300)) + ";";
          break;
        case 11:
          if (fractions) break;
          arcs = true;
          p += "AA" + std::to_string(coordinate()) + "," + std::to_string(coordinate()) + "," +
               std::to_string(pick(180) - 90) + ";";
          break;
        case 12:
          p += "EA" + std::to_string(coordinate()) + "," + std::to_string(coordinate()) + ";";
          break;
        case 13:
          // A scale the same on both axes: under different ones a circle is
          // drawn in chords from the pen's position in user units, which the
          // optimised plot can give only to the plotter unit.
          // Scaling changes in the middle of a drawing leave the pen's
          // position in user units as numbers, which arcs and relative moves
          // then take from: a plot scales once, at its start.
          if (rotates || scales) break;
          scales = true;
          p = (pick(2) ? "IN;SC0,1000,0,720;SP1;PU0,0;" : "IN;SC;SP1;PU0,0;") + p.substr(7);
          break;
        case 14:
          windowed = pick(2) == 0;
          p += windowed ? "IW1000,1000,7000,6000;" : "IW;";
          break;
        case 15:
          if (scales) break;
          rotates = true;
          p += "RO" + std::to_string(90 * pick(4)) + ";";
          break;
        case 16: {
          p += "PE";
          if (pick(3) == 0) p += ":" + peNumber(1 + pick(3));
          const int k = 1 + pick(4);
          for (int j = 0; j < k; ++j) {
            if (pick(3) == 0) p += "<";
            p += peNumber(delta()) + peNumber(delta());
          }
          p += ";";
          break;
        }
        case 17:
          if (arcs) break;
          fractions = true;
          p += "PD" + std::to_string(coordinate()) + ".5," + std::to_string(coordinate()) + ";";
          break;
      }
    }
    return p + "PU;SP0;";
  }

  std::string dmpl() {
    std::string p = ";: H A P1 ";
    const int n = 10 + pick(40);
    for (int i = 0; i < n; ++i) {
      switch (pick(8)) {
        case 7:
          p += "CC " + std::to_string(coordinate()) + "," + std::to_string(coordinate()) + "," +
               std::to_string(50 + pick(300)) + " ";
          break;
        case 0:
          p += "P" + std::to_string(1 + pick(4)) + " ";
          break;
        case 1:
          p += "U " + std::to_string(coordinate()) + "," + std::to_string(coordinate()) + " ";
          break;
        case 2:
        case 3: {
          p += "D ";
          const int k = 1 + pick(4);
          for (int j = 0; j < k; ++j)
            p += std::to_string(coordinate()) + "," + std::to_string(coordinate()) + " ";
          break;
        }
        case 4:
          p += "R D " + std::to_string(delta()) + "," + std::to_string(delta()) + " A ";
          break;
        case 5:
          p += "L" + std::to_string(pick(7)) + " ";
          break;
        case 6:
          p += "S" + std::string("K") + std::to_string(i) + "_";
          break;
      }
    }
    return p + "U @ ";
  }

  std::string spgl() {
    std::string p = "SP1;";
    const int n = 10 + pick(40);
    for (int i = 0; i < n; ++i) {
      switch (pick(8)) {
        case 7:
          p += "CI" + std::to_string(coordinate()) + "," + std::to_string(coordinate()) + "," +
               std::to_string(50 + pick(300)) + ";";
          break;
        case 0:
          p += "SP" + std::to_string(1 + pick(4)) + ";";
          break;
        case 1:
          p += "MA" + std::to_string(coordinate()) + "," + std::to_string(coordinate()) + ";";
          break;
        case 2:
        case 3: {
          p += "DA";
          const int k = 1 + pick(4);
          for (int j = 0; j < k; ++j)
            p += (j ? "," : "") + std::to_string(coordinate()) + "," + std::to_string(coordinate());
          p += ";";
          break;
        }
        case 4:
          p += "DR" + std::to_string(delta()) + "," + std::to_string(delta()) + ";MA;";
          break;
        case 5:
          p += "LT" + std::to_string(pick(7)) + ";";
          break;
        case 6:
          p += "TXK" + std::to_string(i) + ";";
          break;
      }
    }
    return p + "MA0,0;";
  }

  std::string plot() {
    switch (dialect) {
      case kDmpl:
        return dmpl();
      case kSpgl:
        return spgl();
      default:
        return hpgl();
    }
  }
};

TEST_F(PenTravelTest, GeneratedPlotsDrawTheSameAfterOptimising) {
  const struct {
    char letter;
    Dialect dialect;
    int plots;
  } dialects[] = {{'H', kHpgl, 200}, {'D', kDmpl, 60}, {'S', kSpgl, 60}};
  for (const auto& d : dialects) {
    setDialect(d.letter);
    for (int seed = 0; seed < d.plots; ++seed) {
      PlotGenerator g{std::mt19937(static_cast<unsigned>(seed)), d.dialect};
      const std::string plot = g.plot();
      for (const bool reverse : {true, false}) {
        TravelOptions options;
        options.reverse = reverse;
        const std::string out = optimised(plot, options);
        const std::vector<std::string> before = drawingOf(plot), after = drawingOf(out);
        std::vector<std::string> lost, gained;
        std::set_difference(before.begin(), before.end(), after.begin(), after.end(),
                            std::back_inserter(lost));
        std::set_difference(after.begin(), after.end(), before.begin(), before.end(),
                            std::back_inserter(gained));
        dropArcsThatAgree(lost, gained);
        ASSERT_TRUE(lost.empty() && gained.empty())
            << "lost " << translate_test::joined(lost) << "gained " << translate_test::joined(gained)
            << d.letter << " seed " << seed << " reverse " << reverse
                                 << "\nplot: " << translate_test::show(plot)
                                 << "\nout:  " << translate_test::show(out);
        ASSERT_FALSE(before.empty()) << plot;
      }
    }
  }
}

TEST_F(PenTravelTest, PensDrawnOnceEachAndStrokesJoinedEndToStart) {
  // Pen 1, 2, 1, 2 strokes side by side: two changes after, not three; the
  // two halves of a line drawn apart become one run without a lift.
  const std::string plot =
      "IN;SP1;PU0,0;PD1000,0;SP2;PU0,100;PD1000,100;SP1;PU2000,0;PD1000,0;SP2;PU1000,100;"
      "PD2000,100;";
  const std::string out = optimised(plot);
  const PlotReport before = report(plot), after = report(out);
  EXPECT_EQ(before.penChanges, 3);
  EXPECT_EQ(after.penChanges, 1) << out;
  EXPECT_EQ(after.lifts, 2) << out;
  EXPECT_LT(after.penUpTravel, before.penUpTravel);
  EXPECT_EQ(drawingOf(plot), drawingOf(out));
  // The pen in force at the end is still pen 2.
  EXPECT_EQ(out.substr(out.rfind("SP")).find("SP2;"), 0u) << out;
}

TEST_F(PenTravelTest, OneWayPensKeepTheirDirection) {
  const std::string plot = "IN;SP1;PU0,0;PD1000,0;PU0,10;PD1000,10;PU0,20;PD1000,20;";
  TravelOptions oneWay;
  oneWay.reverse = false;
  const std::string kept = optimised(plot, oneWay);
  EXPECT_EQ(report(kept).penUpTravel, report(plot).penUpTravel) << kept;
  const std::string either = optimised(plot);
  EXPECT_LT(report(either).penUpTravel, 100.0) << either;  // back and forth, 10 up each
}

TEST_F(PenTravelTest, GapsWithinTheJoinToleranceAreDrawn) {
  const std::string plot = "IN;SP1;PU0,0;PD1000,0;PU1003,0;PD2000,0;";
  TravelOptions join;
  join.joinTolerance = 4.0;
  const std::string out = optimised(plot, join);
  EXPECT_EQ(report(out).lifts, 1) << out;
  EXPECT_EQ(report(optimised(plot)).lifts, 2);
}

// Runs of strokes as a DXF drawing holds them: lines of one layer that
// follow on end to start, in the drawing's order. Strokes may go anywhere
// between the labels and figures (circles, arcs) that keep one pen: the
// first, and one of another layer than the label or figure before it,
// starts a new piece (`piece`).
struct Run {
  std::string layer;
  double ax, ay, bx, by;
  int piece;
  std::string placedAfter;   // the layer of the label or figure that follows the run
  std::string placedBefore;  // the layer of the last label or figure before it
};
std::vector<Run> runsOf(const std::vector<std::string>& entities) {
  std::vector<Run> runs;
  int piece = 0;
  std::string placed;  // the layer of the last label or figure
  for (const std::string& e : entities) {
    std::istringstream in(e);
    std::string type, layer, word;
    in >> type >> layer;
    if (type != "LINE" && type != "POLYLINE") {
      if (placed != layer && !runs.empty() && runs.back().piece == piece) ++piece;
      placed = layer;
      if (!runs.empty()) runs.back().placedAfter = layer;
      continue;
    }
    std::vector<std::pair<double, double>> pts;
    while (in >> word) {
      double x, y;
      if (std::sscanf(word.c_str(), "%lf,%lf", &x, &y) == 2) pts.push_back({x, y});
    }
    if (pts.size() < 2) continue;
    if (!runs.empty() && runs.back().layer == layer && runs.back().piece == piece &&
        runs.back().bx == pts[0].first && runs.back().by == pts[0].second) {
      runs.back().bx = pts.back().first;
      runs.back().by = pts.back().second;
    } else {
      runs.push_back(
          {layer, pts[0].first, pts[0].second, pts.back().first, pts.back().second, piece, "", placed});
    }
  }
  return runs;
}

// The pen-up travel between the runs of a drawing, from the origin.
double gapsOf(const std::vector<Run>& runs) {
  double x = 0, y = 0, travel = 0;
  for (const Run& r : runs) {
    travel += std::hypot(r.ax - x, r.ay - y);
    x = r.bx, y = r.by;
  }
  return travel;
}

// An ordering of the test's own: the drawing cut where the plot sets its line
// type or pen widths (LT, PW, WU, IN, DF) and where a label or a figure is
// drawn with another pen (as runsOf cuts it); in each piece, pen by pen in
// the order they first draw, always to the nearest free end of a run. The
// pen in hand goes first and the pen of the label or figure after the piece
// last, which saves changes (as the labels and figures change pens too).
double greedyTravel(const std::string& plot) {
  std::vector<std::size_t> cuts;
  for (std::size_t i = 0; i + 1 < plot.size(); ++i) {
    if (i > 0 && std::string(";\r\n ").find(plot[i - 1]) == std::string::npos) continue;
    for (const char* m : {"LT", "PW", "WU", "IN", "DF"})
      if (plot.compare(i, 2, m) == 0) cuts.push_back(i);
  }
  cuts.push_back(plot.size());
  double x = 0, y = 0, travel = 0;
  std::size_t done = 0;
  std::vector<Run> all;
  std::string pen;
  for (const std::size_t cut : cuts) {
    all = runsOf(translate_test::dxfEntities(translate_test::translate(plot.substr(0, cut)).out));
    // A run that goes on across the cut belongs to the piece it ends in.
    std::size_t whole = all.size();
    if (cut != plot.size() && whole > 0) --whole;
    for (std::size_t from = done; from < whole;) {
      std::size_t to = from;
      while (to < whole && all[to].piece == all[from].piece) ++to;
      std::vector<std::string> layers;
      for (std::size_t i = from; i < to; ++i)
        if (std::find(layers.begin(), layers.end(), all[i].layer) == layers.end())
          layers.push_back(all[i].layer);
      if (!all[from].placedBefore.empty()) pen = all[from].placedBefore;
      const auto inHand = std::find(layers.begin(), layers.end(), pen);
      if (inHand != layers.end()) std::rotate(layers.begin(), inHand, inHand + 1);
      std::string after;
      for (std::size_t i = from; i < to; ++i)
        if (!all[i].placedAfter.empty()) after = all[i].placedAfter;
      const auto next = std::find(layers.begin() + 1, layers.end(), after);
      if (!after.empty() && next != layers.end() && next != layers.begin())
        std::rotate(next, next + 1, layers.end());
      for (const std::string& layer : layers) {
        pen = layer;
        std::vector<Run> left;
        for (std::size_t i = from; i < to; ++i)
          if (all[i].layer == layer) left.push_back(all[i]);
        while (!left.empty()) {
          std::size_t best = 0;
          bool reversed = false;
          double d = INFINITY;
          for (std::size_t i = 0; i < left.size(); ++i) {
            const double s = std::hypot(left[i].ax - x, left[i].ay - y);
            const double t = std::hypot(left[i].bx - x, left[i].by - y);
            if (s < d) d = s, best = i, reversed = false;
            if (t < d) d = t, best = i, reversed = true;
          }
          travel += d;
          x = reversed ? left[best].ax : left[best].bx;
          y = reversed ? left[best].ay : left[best].by;
          left.erase(left.begin() + static_cast<std::ptrdiff_t>(best));
        }
      }
      for (std::size_t i = from; i < to; ++i)
        if (!all[i].placedAfter.empty()) pen = all[i].placedAfter;
      from = to;
    }
    done = std::max(done, whole);
  }
  return travel;
}

TEST_F(PenTravelTest, RealProgramsNeverWorseThanGreedyNearestNeighbour) {
  const char* files[] = {"inkscape_drawing.plt", "pstoedit_curves.plt", "pstoedit_fills.plt",
                         "gnuplot_waves.plt",    "gnuplot_polar.plt",   "gnuplot_annotated.plt",
                         "plotutils_graph.plt",  "fig2dev_shapes.plt",  "hp2xx_fill.plt"};
  for (const char* name : files) {
    const std::string plot =
        test::readWholeFile(std::string(KESTROVA_TEST_DATA) + "/acceptance/" + name);
    ASSERT_FALSE(plot.empty()) << name;
    const std::string out = optimised(plot);
    const std::vector<std::string> before = drawingOf(plot), after = drawingOf(out);
    EXPECT_EQ(before, after) << name;
    // Between the strokes only: travel to labels and figures is the same
    // work in any order of the strokes.
    const double given = gapsOf(runsOf(translate_test::dxfEntities(translate_test::translate(plot).out)));
    const double greedy = greedyTravel(plot);
    const double found = gapsOf(runsOf(translate_test::dxfEntities(translate_test::translate(out).out)));
    std::printf("%-24s pen-up travel between strokes: %9.0f as given, %9.0f greedy, %9.0f optimised\n",
                name, given, greedy, found);
    EXPECT_LE(found, greedy * 1.0001 + 1.0) << name;
  }
}

TEST(PenTravelOrder, NearestNeighbourThenTwoOptOnAGrid) {
  // A grid of short strokes in a scrambled order: the order found draws
  // them row by row, far shorter than the given one, and every chain once.
  std::vector<TravelChain> chains;
  std::mt19937 random(7);
  for (int i = 0; i < 400; ++i) {
    const int x = (i % 20) * 100, y = (i / 20) * 100;
    chains.push_back({{x, y}, {x + 50, y}});
  }
  std::shuffle(chains.begin(), chains.end(), random);
  TravelOptions options;
  const std::vector<TravelStep> order = orderChains(chains, {0, 0}, options, 0.05);
  ASSERT_EQ(order.size(), chains.size());
  std::vector<bool> seen(chains.size());
  for (const TravelStep& s : order) {
    ASSERT_FALSE(seen[s.chain]);
    seen[s.chain] = true;
  }
  std::vector<TravelStep> given;
  for (uint32_t i = 0; i < chains.size(); ++i) given.push_back({i, false});
  EXPECT_LT(travelOf(chains, order, {0, 0}), 400 * 60.0);
  EXPECT_GT(travelOf(chains, given, {0, 0}), 400 * 500.0);
  options.reverse = false;
  for (const TravelStep& s : orderChains(chains, {0, 0}, options, 0.05)) EXPECT_FALSE(s.reversed);
}

}  // namespace
}  // namespace kestrova

namespace kestrova {
namespace {

TEST(PenTravelCommandLine, WritesTheOptimisedPlotAndSaysWhatItSaved) {
  test::TempDir dir;
  const std::string in = std::string(KESTROVA_TEST_DATA) + "/acceptance/plotutils_graph.plt";
  const std::string out = dir.path + "/out.plt";
  const std::string run = std::string(KESTROVA_EXE) + " --optimise -o " + test::shellQuote(out) + " " +
                          test::shellQuote(in);
  int status = -1;
  const std::string said = test::runShell(run, &status);
  EXPECT_EQ(status, 0) << said;
  EXPECT_EQ(said.find("pen-up travel "), 0u) << said;
  EXPECT_NE(said.find(" m \u2192 "), std::string::npos) << said;
  EXPECT_NE(said.find(", lifts "), std::string::npos) << said;
  EXPECT_NE(said.find(", estimated "), std::string::npos) << said;
  EXPECT_TRUE(test::fileExists(out));
  // An output that exists is replaced only when asked.
  const std::string again = test::runShell(run + " 2>&1", &status);
  EXPECT_EQ(status, 1) << again;
  EXPECT_NE(again.find("--force"), std::string::npos) << again;
  test::runShell(run + " --force", &status);
  EXPECT_EQ(status, 0);
  test::runShell(std::string(KESTROVA_EXE) + " --optimise " + test::shellQuote(in) + " 2>/dev/null",
                 &status);
  EXPECT_EQ(status, 2);  // -o is needed
}

}  // namespace
}  // namespace kestrova
