#include "plotlang/figures.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace kestrova {

namespace {

constexpr double kPi = 3.14159265358979323846;

double radians(double degrees) {
  return degrees * kPi / 180.0;
}

}  // namespace

LabelAlignment labelAlignment(int origin) {
  const bool away = origin >= 11 && origin <= 19;
  int code = away ? origin - 10 : origin;
  if (code < 1 || code > 9) code = 1;
  LabelAlignment a{(code - 1) / 3, (code - 1) % 3, 0, 0};
  if (away) {
    // Away from the point: a label left of it moves left, one below moves down.
    a.awayX = a.horizontal == 0 ? 1 : a.horizontal == 2 ? -1 : 0;
    a.awayY = a.vertical == 0 ? 1 : a.vertical == 2 ? -1 : 0;
  }
  return a;
}

LabelSteps labelSteps(double width, double height, const LabelSpacing& spacing) {
  // A horizontal path steps by spaces and feeds by lines, a vertical one the
  // other way round.
  const double space = kSpacesPerWidth * width, line = kLinesPerHeight * height;
  const double along = 1.0 + spacing.extraSpace, across = 1.0 + spacing.extraLine;
  LabelSteps steps;
  switch (spacing.path) {
    case 1:
      steps = {{0.0, -line * along}, {-space * across, 0.0}};
      break;
    case 2:
      steps = {{-space * along, 0.0}, {0.0, line * across}};
      break;
    case 3:
      steps = {{0.0, line * along}, {space * across, 0.0}};
      break;
    default:
      steps = {{space * along, 0.0}, {0.0, -line * across}};
      break;
  }
  if (spacing.reversedLines) steps.lineFeed = {-steps.lineFeed.x, -steps.lineFeed.y};
  return steps;
}

void layoutLabel(const char* text, std::size_t length, int origin, double width, double height,
                 double directionDegrees, const LabelSpacing& spacing,
                 std::vector<PlacedLabelPiece>& pieces, LabelEnd& end) {
  pieces.clear();
  // First the pieces and the length of each line in characters.
  struct Raw {
    std::size_t from, length;
    int line, column;
  };
  std::vector<Raw> raw;
  std::vector<int> lineLength(1, 0);
  int line = 0, column = 0;
  std::size_t i = 0;
  while (i < length) {
    const char c = text[i];
    if (c == '\r') {
      column = 0;
      ++i;
      continue;
    }
    if (c == '\n') {
      ++line;
      lineLength.push_back(0);
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < length && text[j] != '\r' && text[j] != '\n') ++j;
    raw.push_back({i, j - i, line, column});
    column += static_cast<int>(j - i);
    lineLength[line] = std::max(lineLength[line], column);
    i = j;
  }
  // Laid out for the sizes' magnitudes; a negative width or height mirrors
  // the label on its axis (both: the label turned half round).
  const double mirrorX = width < 0.0 ? -1.0 : 1.0, mirrorY = height < 0.0 ? -1.0 : 1.0;
  width = std::fabs(width);
  height = std::fabs(height);
  const double a = directionDegrees * kPi / 180.0, c = std::cos(a), s = std::sin(a);
  auto turned = [&](FigurePoint p) {
    p.x *= mirrorX;
    p.y *= mirrorY;
    return FigurePoint{p.x * c - p.y * s, p.x * s + p.y * c};
  };
  auto plus = [](FigurePoint p, FigurePoint q, double k) {
    return FigurePoint{p.x + q.x * k, p.y + q.y * k};
  };
  auto times = [](FigurePoint p, double k) { return FigurePoint{p.x * k, p.y * k}; };
  const LabelSteps steps = labelSteps(width, height, spacing);
  const LabelAlignment alignment = labelAlignment(origin);
  // The origin point's place on a line of `characters`, from the line's
  // first character's origin: the label origin picks its left, centre or
  // right and its bottom, middle or top from the box of the line's
  // characters (each 0..width by 0..height from its origin) as they stand.
  auto lineStart = [&](int characters) {
    const double k = characters > 1 ? characters - 1 : 0;
    const double lastX = k * steps.character.x, lastY = k * steps.character.y;
    const double left = std::min(0.0, lastX), right = std::max(width, lastX + width);
    const double bottom = std::min(0.0, lastY), top = std::max(height, lastY + height);
    const double x = characters > 0 ? left + 0.5 * alignment.horizontal * (right - left) : 0.0;
    const double y = bottom + 0.5 * alignment.vertical * (top - bottom);
    return FigurePoint{-x + 0.5 * alignment.awayX * width, -y + 0.5 * alignment.awayY * height};
  };
  for (const Raw& r : raw) {
    const FigurePoint feed = times(steps.lineFeed, r.line);
    const FigurePoint start = plus(lineStart(lineLength[r.line]), feed, 1.0);
    PlacedLabelPiece p;
    p.from = r.from;
    p.line = r.line;
    p.align = turned(plus(feed, {alignment.awayX * width, alignment.awayY * height}, 0.5));
    if (spacing.path == 0) {
      p.length = r.length;
      p.wholeLine = r.column == 0 && static_cast<int>(r.length) == lineLength[r.line];
      p.at = turned(plus(start, steps.character, r.column));
      pieces.push_back(p);
      continue;
    }
    // Along any other path a line of text is no run a reader's font can
    // space: each character stands where the plotter puts it.
    p.length = 1;
    p.wholeLine = false;
    for (std::size_t k = 0; k < r.length; ++k) {
      p.from = r.from + k;
      p.at = turned(plus(start, steps.character, static_cast<double>(r.column) + k));
      pieces.push_back(p);
    }
  }
  if (!labelOriginConcatenates(origin, spacing.path)) {
    end = {{0.0, 0.0}, {0.0, 0.0}};
    return;
  }
  // Level with the origin point on the last line, after its last character
  // (a carriage return at the end leaves the column at the line's start).
  const FigurePoint feed = times(steps.lineFeed, line);
  end.pen = turned(plus(feed, steps.character, column));
  end.carriage = turned(feed);
}

bool labelOriginConcatenates(int origin, int path) {
  // The origins at the side the path starts from.
  const LabelAlignment a = labelAlignment(origin);
  switch (path) {
    case 1:
      return a.vertical == 2;
    case 2:
      return a.horizontal == 2;
    case 3:
      return a.vertical == 0;
    default:
      return a.horizontal == 0;
  }
}

float labelAngle(float run, float rise) {
  if (run != 0.0f) {
    double degrees = std::atan(static_cast<double>(rise) / run) * 360.0 / 6.2831852;
    // The arctangent alone cannot tell a label running left from one running
    // right; a negative run turns the direction half round.
    if (run < 0.0f) degrees += 180.0;
    return static_cast<float>(degrees);
  }
  return rise > 0.0f ? 90.0f : 270.0f;
}

double chordAngle(double tolerance, bool byDeviation, double radius) {
  double angle = 5.0;
  if (tolerance >= 0.0 && std::isfinite(tolerance)) {
    if (byDeviation) {
      radius = std::fabs(radius);
      if (radius > 0.0 && tolerance < radius) {
        angle = 2.0 * std::acos(1.0 - tolerance / radius) * 180.0 / kPi;
      } else {
        angle = 45.0;
      }
      return std::clamp(angle, 0.5, 45.0);
    }
    angle = tolerance;
  }
  if (!(angle >= 0.5)) angle = 0.5;
  return angle > 180.0 ? 180.0 : angle;
}

void appendArcPoints(std::vector<FigurePoint>& out, FigurePoint centre, double radius,
                     double startDegrees, double sweepDegrees, double chordDegrees) {
  if (!std::isfinite(sweepDegrees)) sweepDegrees = 0.0;
  sweepDegrees = std::clamp(sweepDegrees, -360.0, 360.0);
  if (!(chordDegrees >= 0.5)) chordDegrees = 0.5;
  const int chords = std::max(1, static_cast<int>(std::ceil(std::fabs(sweepDegrees) / chordDegrees -
                                                            1e-9)));
  const double a0 = radians(startDegrees), step = radians(sweepDegrees) / chords;
  for (int i = 0; i <= chords; ++i) {
    const double a = a0 + step * i;
    out.push_back({centre.x + radius * std::cos(a), centre.y + radius * std::sin(a)});
  }
}

bool circleThrough(FigurePoint a, FigurePoint b, FigurePoint c, FigurePoint& centre) {
  const double d = 2.0 * (a.x * (b.y - c.y) + b.x * (c.y - a.y) + c.x * (a.y - b.y));
  if (d == 0.0 || !std::isfinite(d)) return false;
  const double a2 = a.x * a.x + a.y * a.y, b2 = b.x * b.x + b.y * b.y, c2 = c.x * c.x + c.y * c.y;
  centre.x = (a2 * (b.y - c.y) + b2 * (c.y - a.y) + c2 * (a.y - b.y)) / d;
  centre.y = (a2 * (c.x - b.x) + b2 * (a.x - c.x) + c2 * (b.x - a.x)) / d;
  return std::isfinite(centre.x) && std::isfinite(centre.y);
}

void appendBezierPoints(std::vector<FigurePoint>& out, FigurePoint p0, FigurePoint p1,
                        FigurePoint p2, FigurePoint p3) {
  // Enough chords that the deviation, at most 1/8 of the second differences
  // over the square of the count, stays below half a unit.
  const double ddx = std::max(std::fabs(p0.x - 2 * p1.x + p2.x), std::fabs(p1.x - 2 * p2.x + p3.x));
  const double ddy = std::max(std::fabs(p0.y - 2 * p1.y + p2.y), std::fabs(p1.y - 2 * p2.y + p3.y));
  const double dd = std::hypot(ddx, ddy);
  // Held to 1..256 before it becomes an integer: far-off control points give
  // counts beyond any int.
  const double chords = std::isfinite(dd) ? std::ceil(std::sqrt(dd * 6.0 / 8.0 / 0.5)) : 1.0;
  const int n = static_cast<int>(std::clamp(chords, 1.0, 256.0));
  for (int i = 1; i <= n; ++i) {
    const double t = static_cast<double>(i) / n, u = 1.0 - t;
    const double b0 = u * u * u, b1 = 3 * u * u * t, b2 = 3 * u * t * t, b3 = t * t * t;
    out.push_back({b0 * p0.x + b1 * p1.x + b2 * p2.x + b3 * p3.x,
                   b0 * p0.y + b1 * p1.y + b2 * p2.y + b3 * p3.y});
  }
  out.back() = p3;
}

void hatchPolygon(const std::vector<std::vector<FigurePoint>>& rings, double spacing,
                  double angleDegrees, bool nonZeroWinding, FigurePoint anchor,
                  std::vector<FigureSegment>& out) {
  if (!std::isfinite(angleDegrees)) angleDegrees = 0.0;
  const double a = radians(angleDegrees), c = std::cos(a), s = std::sin(a);
  // Turn the polygon so that the hatch lines run along X: (u, v) = R(-a) p.
  struct Edge {
    double u1, v1, u2, v2;
  };
  std::vector<Edge> edges;
  double vMin = INFINITY, vMax = -INFINITY;
  for (const auto& ring : rings) {
    const std::size_t n = ring.size();
    if (n < 2) continue;
    for (std::size_t i = 0; i < n; ++i) {
      const FigurePoint& p = ring[i];
      const FigurePoint& q = ring[(i + 1) % n];
      const double px = p.x - anchor.x, py = p.y - anchor.y;
      const double qx = q.x - anchor.x, qy = q.y - anchor.y;
      Edge e{px * c + py * s, -px * s + py * c, qx * c + qy * s, -qx * s + qy * c};
      if (!std::isfinite(e.u1 + e.v1 + e.u2 + e.v2)) return;
      vMin = std::min({vMin, e.v1, e.v2});
      vMax = std::max({vMax, e.v1, e.v2});
      if (e.v1 != e.v2) edges.push_back(e);
    }
  }
  if (edges.empty()) return;
  spacing = std::fabs(spacing);
  if (!(spacing > 0.0) || !std::isfinite(spacing)) spacing = 1.0;
  if ((vMax - vMin) / spacing > kMaxHatchLines) spacing = (vMax - vMin) / kMaxHatchLines;
  struct Crossing {
    double u;
    int direction;
  };
  std::vector<Crossing> crossings;
  // The active-edge list: the edges whose span in v holds the current line,
  // kept in the order of `edges` so that the crossings are found, and sorted,
  // in the same order as a look through every edge would give. The lines go
  // up in v, so an edge joins once its low end is reached and leaves for good
  // once its high end is.
  std::vector<uint32_t> byLowEnd(edges.size());
  for (uint32_t i = 0; i < byLowEnd.size(); ++i) byLowEnd[i] = i;
  const auto lowEnd = [&edges](uint32_t i) { return std::min(edges[i].v1, edges[i].v2); };
  std::stable_sort(byLowEnd.begin(), byLowEnd.end(),
                   [&lowEnd](uint32_t x, uint32_t y) { return lowEnd(x) < lowEnd(y); });
  std::vector<uint32_t> active;
  std::size_t next = 0;
  // Lines at whole multiples of the spacing from the anchor.
  for (double k = std::ceil(vMin / spacing); k * spacing <= vMax; k += 1.0) {
    const double v = k * spacing;
    const std::size_t joined = active.size();
    while (next < byLowEnd.size() && lowEnd(byLowEnd[next]) <= v) active.push_back(byLowEnd[next++]);
    if (active.size() != joined) {
      std::sort(active.begin() + static_cast<std::ptrdiff_t>(joined), active.end());
      std::inplace_merge(active.begin(), active.begin() + static_cast<std::ptrdiff_t>(joined),
                         active.end());
    }
    // Half-open in v, so that a vertex on the line is counted once.
    active.erase(std::remove_if(active.begin(), active.end(),
                                [&edges, v](uint32_t i) {
                                  return v >= std::max(edges[i].v1, edges[i].v2);
                                }),
                 active.end());
    crossings.clear();
    for (const uint32_t i : active) {
      const Edge& e = edges[i];
      const bool up = e.v1 < e.v2;
      const double t = (v - e.v1) / (e.v2 - e.v1);
      crossings.push_back({e.u1 + t * (e.u2 - e.u1), up ? 1 : -1});
    }
    std::sort(crossings.begin(), crossings.end(),
              [](const Crossing& x, const Crossing& y) { return x.u < y.u; });
    int winding = 0;
    for (std::size_t i = 0; i + 1 < crossings.size(); ++i) {
      winding += nonZeroWinding ? crossings[i].direction : 1;
      const bool inside = nonZeroWinding ? winding != 0 : (winding & 1) != 0;
      if (!inside || crossings[i + 1].u <= crossings[i].u) continue;
      const double u1 = crossings[i].u, u2 = crossings[i + 1].u;
      out.push_back({{anchor.x + u1 * c - v * s, anchor.y + u1 * s + v * c},
                     {anchor.x + u2 * c - v * s, anchor.y + u2 * s + v * c}});
    }
  }
}

}  // namespace kestrova
