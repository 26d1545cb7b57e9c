#include <gtest/gtest.h>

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

}  // namespace
}  // namespace kestrova
