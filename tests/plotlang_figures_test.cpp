#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "plotlang/figures.h"

namespace kestrova {
namespace {

// Control points far off (a hostile plot's) give the most chords, no count
// out of an int's range, and the curve still ends on its last point.
TEST(BezierChords, FarOffControlPointsGiveTheMostChords) {
  const struct {
    FigurePoint p1, p2;
    std::size_t chords;
  } cases[] = {
      {{100, 0}, {200, 0}, 1},       // on the chord: one line
      {{1e30, 0}, {-1e30, 0}, 256},  // a count beyond any int
      {{0, 1e308}, {0, -1e308}, 1},  // second differences beyond a double
  };
  for (const auto& c : cases) {
    std::vector<FigurePoint> out;
    appendBezierPoints(out, {0, 0}, c.p1, c.p2, {300, 0});
    ASSERT_EQ(out.size(), c.chords) << c.p1.x << "," << c.p1.y;
    EXPECT_EQ(out.back().x, 300);
    EXPECT_EQ(out.back().y, 0);
  }
}

// The hatcher keeps an active-edge list; a look through every edge for every
// line is the plain way to the same lines, in the same order.
TEST(HatchPolygon, ActiveEdgesGiveWhatEveryEdgeGives) {
  const auto plain = [](const std::vector<std::vector<FigurePoint>>& rings, double spacing,
                        bool nonZero) {
    struct Edge {
      double v1, u1, v2, u2;
    };
    std::vector<Edge> edges;
    double lo = INFINITY, hi = -INFINITY;
    for (const auto& ring : rings)
      for (std::size_t i = 0; i < ring.size(); ++i) {
        const FigurePoint p = ring[i], q = ring[(i + 1) % ring.size()];
        lo = std::min({lo, p.y, q.y});
        hi = std::max({hi, p.y, q.y});
        if (p.y != q.y) edges.push_back({p.y, p.x, q.y, q.x});
      }
    std::vector<FigureSegment> out;
    for (double k = std::ceil(lo / spacing); k * spacing <= hi; k += 1.0) {
      const double v = k * spacing;
      std::vector<std::pair<double, int>> xs;
      for (const Edge& e : edges) {
        if (v < std::min(e.v1, e.v2) || v >= std::max(e.v1, e.v2)) continue;
        xs.push_back({e.u1 + (v - e.v1) / (e.v2 - e.v1) * (e.u2 - e.u1), e.v1 < e.v2 ? 1 : -1});
      }
      std::sort(xs.begin(), xs.end(), [](auto& a, auto& b) { return a.first < b.first; });
      int w = 0;
      for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
        w += nonZero ? xs[i].second : 1;
        if ((nonZero ? w != 0 : (w & 1) != 0) && xs[i + 1].first > xs[i].first)
          out.push_back({{xs[i].first, v}, {xs[i + 1].first, v}});
      }
    }
    return out;
  };
  std::mt19937 random(20270104u);
  std::uniform_int_distribution<int> coordinate(-400, 400), count(3, 14), rings(1, 3);
  for (int trial = 0; trial < 400; ++trial) {
    std::vector<std::vector<FigurePoint>> polygon(static_cast<std::size_t>(rings(random)));
    for (auto& ring : polygon)
      for (int i = count(random); i > 0; --i)
        ring.push_back({static_cast<double>(coordinate(random)),
                        static_cast<double>(coordinate(random) / 10 * 10)});
    for (const bool nonZero : {false, true}) {
      SCOPED_TRACE("trial " + std::to_string(trial) + (nonZero ? " non-zero" : " even-odd"));
      std::vector<FigureSegment> lines;
      hatchPolygon(polygon, 10.0, 0.0, nonZero, {0.0, 0.0}, lines);
      const std::vector<FigureSegment> expected = plain(polygon, 10.0, nonZero);
      ASSERT_EQ(lines.size(), expected.size());
      for (std::size_t i = 0; i < lines.size(); ++i) {
        ASSERT_EQ(lines[i].a.x, expected[i].a.x) << i;
        ASSERT_EQ(lines[i].b.x, expected[i].b.x) << i;
        ASSERT_EQ(lines[i].a.y, expected[i].a.y) << i;
      }
    }
  }
}

}  // namespace
}  // namespace kestrova
