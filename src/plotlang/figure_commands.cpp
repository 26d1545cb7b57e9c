#include "plotlang/figure_commands.h"

#include <algorithm>
#include <cmath>

#include "plotlang/dialect_table.h"
#include "plotlang/plot_reader.h"

namespace kestrova {

namespace {

constexpr double kDegreesPerRadian = 360.0 / 6.283185307;
constexpr std::size_t kMaxRings = 10000;
constexpr std::size_t kMaxRingPoints = 100000;
constexpr float kDefaultPenWidth = 0.035f;  // cm: a plotter's pen after IN (PW;)

double chordFor(double tolerance, double radius) {
  return chordAngle(tolerance, interpreter.chordByDeviation, radius);
}

}  // namespace

PlotPoint roundedPoint(FigurePoint p) {
  return {roundToInt32(p.x), roundToInt32(p.y)};
}

double lengthInPlotterUnits(double length) {
  return std::fabs(static_cast<double>(userToPlotter(kAxisX, length)) -
                   userToPlotter(kAxisX, 0.0));
}

// ---- Polygon mode -------------------------------------------------------------

void PolygonBuffer::setMode(int mode, bool penDown) {
  if (mode == 0) {
    active_ = true;
    rings_.clear();
    down_.clear();
    closed_.clear();
    newRing_ = true;
    startAtPen_ = true;
    return;
  }
  if (!closed_.empty() && active_) closed_.back() = penDown;
  if (mode == 1) {
    // The next point starts another ring, moved to with the pen up: no edge
    // joins the two, and the fill has none either.
    newRing_ = true;
    startAtPen_ = false;
  } else if (mode == 2) {
    active_ = false;
  }
}

void PolygonBuffer::record(bool penDown, PlotPoint from, PlotPoint to) {
  if (newRing_ || rings_.empty()) {
    if (rings_.size() < kMaxRings) {
      rings_.emplace_back();
      down_.emplace_back();
      closed_.push_back(false);
    }
    if (startAtPen_) {
      rings_.back().push_back({static_cast<double>(from.x), static_cast<double>(from.y)});
      down_.back().push_back(false);
    } else {
      penDown = false;  // the ring's first vertex: nothing leads to it
    }
    newRing_ = false;
    startAtPen_ = false;
  }
  if (rings_.back().size() < kMaxRingPoints) {
    rings_.back().push_back({static_cast<double>(to.x), static_cast<double>(to.y)});
    down_.back().push_back(penDown);
  }
}

void PolygonBuffer::reset() {
  active_ = false;
  rings_.clear();
  down_.clear();
  closed_.clear();
}

void PolygonBuffer::edges(std::vector<PlotSegment>& out) const {
  auto at = [](FigurePoint p) { return PlotPoint{truncToInt32(p.x), truncToInt32(p.y)}; };
  for (std::size_t r = 0; r < rings_.size(); ++r) {
    const auto& ring = rings_[r];
    for (std::size_t i = 0; i + 1 < ring.size(); ++i)
      if (down_[r][i + 1]) out.push_back({at(ring[i]), at(ring[i + 1])});
    // Only a ring closed with the pen down (PM1, PM2) has its closing edge:
    // libplot raises the pen before PM2 for open paths. A ring that came
    // back to its start needs none.
    if (ring.size() > 2 && closed_[r]) {
      const PlotPoint last = at(ring.back()), first = at(ring.front());
      if (last.x != first.x || last.y != first.y) out.push_back({last, first});
    }
  }
}

// ---- Fills and settings -----------------------------------------------------

void fillLines(const Rings& rings, std::vector<PlotSegment>& out) {
  const InterpreterState& s = interpreter;
  double spacing;
  double angle = 0.0;
  const bool hatch = s.fillType == 3 || s.fillType == 4;
  if (hatch) {
    spacing = s.fillSpacing;
    if (!(spacing > 0.0f)) {
      spacing = 0.01 * std::hypot(static_cast<double>(s.p2X) - s.p1X,
                                  static_cast<double>(s.p2Y) - s.p1Y);
    }
    angle = s.fillAngle;
  } else {
    const int pen = clampPen(s.selectedPen);
    spacing = static_cast<double>(s.penWidthGiven[pen] ? s.penWidth[pen] : kDefaultPenWidth) *
              s.unitsPerCentimetre;
    // The thinnest pen (PW0) still fills with lines a tenth of a millimetre apart.
    const double thinnest = 0.01 * s.unitsPerCentimetre;
    if (!(spacing >= thinnest)) spacing = thinnest;
    // Shading: the pen's lines spread out to the level's share of ink.
    if (s.fillType == 10) {
      if (!(s.fillLevel > 0.0f)) return;
      spacing = spacing * 100.0 / std::min(100.0, static_cast<double>(s.fillLevel));
    }
  }
  if (!(spacing >= 1.0)) spacing = 1.0;
  std::vector<FigureSegment> lines;
  // The anchor corner of the hatching: plotter unit 0,0 (AC is not read).
  const FigurePoint anchor{0.0, 0.0};
  hatchPolygon(rings, spacing, angle, false, anchor, lines);
  if (s.fillType == 4) hatchPolygon(rings, spacing, angle + 90.0, false, anchor, lines);
  out.reserve(out.size() + lines.size());
  for (const FigureSegment& l : lines) out.push_back({roundedPoint(l.a), roundedPoint(l.b)});
}

void setInputWindow(const double* v, int n) {
  InterpreterState& s = interpreter;
  if (n < 4) {
    s.inputWindow = false;
    return;
  }
  const int32_t x1 = userToPlotter(kAxisX, v[0]), y1 = userToPlotter(kAxisY, v[1]);
  const int32_t x2 = userToPlotter(kAxisX, v[2]), y2 = userToPlotter(kAxisY, v[3]);
  s.inputWindow = true;
  s.inputXMin = std::min(x1, x2);
  s.inputXMax = std::max(x1, x2);
  s.inputYMin = std::min(y1, y2);
  s.inputYMax = std::max(y1, y2);
  s.inputWindowInUserUnits = s.userScaling;
  for (int i = 0; i < 4; ++i) s.inputUser[i] = v[i];
}

bool inputWindowFollowsScalingPoints() {
  InterpreterState& s = interpreter;
  if (!s.inputWindow || !s.inputWindowInUserUnits || !s.userScaling) return false;
  const double v[4] = {s.inputUser[0], s.inputUser[1], s.inputUser[2], s.inputUser[3]};
  setInputWindow(v, 4);
  return true;
}

void setLinePattern(const double* v, int n) {
  InterpreterState& s = interpreter;
  if (n >= 1 && v[0] > 0.0) s.linePatternLength = static_cast<float>(v[0]);
  if (n >= 2) s.linePatternAbsolute = truncToInt32(v[1]) == 1;
}

void setFillType(const double* v, int n) {
  InterpreterState& s = interpreter;
  const int type = n >= 1 ? truncToInt32(v[0]) : 1;
  // Shading in 64 grey levels (130) shades like 10.
  s.fillType = static_cast<uint8_t>(type == 3 || type == 4 || type == 10 ? type
                                    : type == 130                       ? 10
                                                                        : 1);
  if (s.fillType == 3 || s.fillType == 4) {
    // The spacing is in user units while scaling is on.
    s.fillSpacing = n >= 2 ? static_cast<float>(lengthInPlotterUnits(v[1])) : 0.0f;
    if (n >= 3) s.fillAngle = static_cast<float>(v[2]);  // else the angle in force
  } else if (s.fillType == 10 && n >= 2) {
    s.fillLevel = static_cast<float>(std::clamp(v[1], 0.0, 100.0));
  }
}

void setPenWidths(const double* values, int n) {
  InterpreterState& s = interpreter;
  float cm = 0.035f;
  if (n >= 1) {
    double w = values[0];
    if (s.relativeWidths) {
      w = w / 100.0 *
          std::hypot(static_cast<double>(s.p2X) - s.p1X, static_cast<double>(s.p2Y) - s.p1Y) /
          s.unitsPerCentimetre * 10.0;
    }
    cm = static_cast<float>(w / 10.0);
  }
  if (n >= 2) {
    const int pen = clampPen(truncToInt32(values[1]));
    s.penWidth[pen] = cm;
    s.penWidthGiven[pen] = true;
  } else {
    for (float& w : s.penWidth) w = cm;
    for (bool& given : s.penWidthGiven) given = true;
  }
}

bool readLabelTerminator(PlotStream& stream, Dialect dialect) {
  InterpreterState& s = interpreter;
  if (dialect != kHpgl) {
    s.labelTerminator = static_cast<uint8_t>(static_cast<uint32_t>(truncToInt32(
                                                 readNumber(stream, dialect))) &
                                             0xFF);
    return true;
  }
  int c = stream.readByte();
  if (c == PlotStream::kEndOfFile) return false;
  if (c == commandTerminator(dialect) && !strictVocabulary()) {
    // "DT;" restores the default terminator: a semicolon cannot be one.
    s.labelTerminator = defaultLabelTerminator(dialect);
    s.labelTerminatorPrinted = false;
    return true;
  }
  s.labelTerminator = static_cast<uint8_t>(c);
  s.labelTerminatorPrinted = false;
  if (!strictVocabulary()) {
    // HP-GL/2's terminator mode ("DT*,1;", no point to move to): 0 draws
    // the terminator as the label's last character, 1 (the default) does not.
    c = stream.readByte();
    if (c == ',') {
      if (parameterFollows(stream, dialect))
        s.labelTerminatorPrinted = truncToInt32(readNumber(stream, dialect)) == 0;
    } else {
      stream.pushBack(c);
    }
    peekForTerminator(stream, dialect);
  }
  return true;
}

void readDmplLabelOptions(PlotStream& stream, std::string* raw) {
  int c = stream.readByte();
  if (c != '(') {
    stream.pushBack(c);
    return;
  }
  // Every byte read is kept for the copy; the numbers are read through a
  // stream of their own bytes so that the copy stays exact.
  auto take = [&]() {
    const int b = stream.readByte();
    if (raw != nullptr && b != PlotStream::kEndOfFile) raw->push_back(static_cast<char>(b));
    return b;
  };
  if (raw != nullptr) raw->push_back('(');
  auto number = [&]() {
    const int64_t from = stream.tell();
    const float v = readNumber(stream, kDmpl);
    if (raw != nullptr) {
      const int64_t to = stream.tell();
      stream.seek(from);
      for (int64_t i = from; i < to; ++i) take();
    }
    return v;
  };
  InterpreterState& s = interpreter;
  bool haveX = false, haveY = false;
  float run = 0.0f, rise = 0.0f;
  for (;;) {
    c = take();
    if (c == ')' || c == PlotStream::kEndOfFile) break;
    if (c == 'S') {
      s.characterHeight = number() * 7.0f;
      s.characterWidth = s.characterHeight * kWidthPerHeight;
    } else if (c == 'X') {
      run = number();
      haveX = true;
    } else if (c == 'Y') {
      rise = number();
      haveY = true;
    }
    do {
      c = take();
    } while (c != ',' && c != ')' && c != PlotStream::kEndOfFile);
    if (c != ',') break;
  }
  if (haveX && haveY) s.labelDirection = labelAngle(run, rise);
}

void setLabelSlant(const double* v, int n) {
  interpreter.labelSlant = n >= 1 && std::isfinite(v[0]) ? static_cast<float>(v[0]) : 0.0f;
}

void setExtraSpace(const double* v, int n) {
  InterpreterState& s = interpreter;
  s.extraSpace = n >= 1 && std::isfinite(v[0]) ? static_cast<float>(v[0]) : 0.0f;
  s.extraLine = n >= 2 && std::isfinite(v[1]) ? static_cast<float>(v[1]) : 0.0f;
}

void setTextPath(const double* v, int n) {
  InterpreterState& s = interpreter;
  const double path = n >= 1 ? v[0] : 0.0, line = n >= 2 ? v[1] : 0.0;
  if (std::isnan(path) || std::isnan(line)) return;
  s.textPath = static_cast<uint8_t>(std::clamp(std::trunc(path), 0.0, 3.0));
  s.textLinesReversed = std::clamp(std::trunc(line), 0.0, 1.0) == 1.0;
}

void setRelativeDirection(const double* v, int n) {
  InterpreterState& s = interpreter;
  // Run and rise in per cent of P2 - P1 on their axes; without them (or
  // with both 0) along X.
  const double run = n == 2 ? v[0] * (static_cast<double>(s.p2X) - s.p1X) / 100.0 : 0.0;
  const double rise = n == 2 ? v[1] * (static_cast<double>(s.p2Y) - s.p1Y) / 100.0 : 0.0;
  s.labelDirection = run != 0.0 || rise != 0.0
                         ? static_cast<float>(std::atan2(rise, run) * 180.0 / 3.14159265358979323846)
                         : 0.0f;
}

// ---- Figures ----------------------------------------------------------------

int16_t arcSweep(double degrees) {
  return static_cast<int16_t>(static_cast<uint32_t>(truncToInt32(degrees)) & 0xFFFF);
}

FigurePoint arcEndPoint(FigurePoint centre, int16_t sweep) {
  const double fromX = exactPlotX() - centre.x, fromY = exactPlotY() - centre.y;
  const double turn = sweep / kDegreesPerRadian;
  double endX = centre.x + fromX * std::cos(turn) - fromY * std::sin(turn);
  double endY = centre.y + fromX * std::sin(turn) + fromY * std::cos(turn);
  const InterpreterState& s = interpreter;
  if (centre.x == std::trunc(centre.x) && centre.y == std::trunc(centre.y) &&
      exactPlotX() == s.plotX && exactPlotY() == s.plotY) {
    endX = static_cast<double>(roundToInt32(endX));
    endY = static_cast<double>(roundToInt32(endY));
  }
  return {endX, endY};
}

void arcChordPoints(PlotPoint centre, int32_t r, double startDegrees, int16_t sweep,
                    double tolerance, std::vector<PlotPoint>& out) {
  std::vector<FigurePoint> points;
  appendArcPoints(points, {static_cast<double>(centre.x), static_cast<double>(centre.y)}, r,
                  startDegrees, sweep, chordFor(tolerance, r));
  for (std::size_t i = 1; i < points.size(); ++i) out.push_back(roundedPoint(points[i]));
}

void circleChordPoints(PlotPoint centre, int32_t r, double tolerance, std::vector<PlotPoint>& out) {
  out.push_back({truncToInt32(static_cast<double>(centre.x) + r), centre.y});
  arcChordPoints(centre, r, 0.0, 360, tolerance, out);
}

int32_t circleRadius(float radius) {
  const int32_t ri = truncToInt32(radius);
  int64_t r = sub32(applyUserScaling(kAxisX, ri), applyUserScaling(kAxisX, 0));
  r = r < 0 ? -r : r;
  return r > INT32_MAX ? INT32_MAX : static_cast<int32_t>(r);
}

bool threePointArc(FigurePoint from, FigurePoint mid, FigurePoint to, double tolerance,
                   ThreePointArc& arc, std::vector<FigurePoint>& points) {
  FigurePoint centre;
  if (!circleThrough(from, mid, to, centre)) return false;
  const double a0 = std::atan2(from.y - centre.y, from.x - centre.x) * kDegreesPerRadian;
  const double am = std::atan2(mid.y - centre.y, mid.x - centre.x) * kDegreesPerRadian;
  const double a1 = std::atan2(to.y - centre.y, to.x - centre.x) * kDegreesPerRadian;
  auto ccw = [](double a, double b) {  // counter-clockwise turn from a to b, 0..360
    double d = std::fmod(b - a, 360.0);
    return d < 0 ? d + 360.0 : d;
  };
  double sweep = ccw(a0, a1);
  if (ccw(a0, am) > sweep) sweep -= 360.0;  // the middle point lies the other way round
  const double radius = std::hypot(from.x - centre.x, from.y - centre.y);
  points.clear();
  appendArcPoints(points, centre, radius, a0, sweep, chordFor(tolerance, radius));
  points.back() = to;
  arc = {centre, radius, a0, sweep};
  return true;
}

void rectangleCorners(FigurePoint a, FigurePoint b, std::vector<FigurePoint>& out) {
  out = {a, {b.x, a.y}, b, {a.x, b.y}};
}

void wedgePoints(FigurePoint centre, double radius, double startDegrees, double sweep,
                 double tolerance, std::vector<FigurePoint>& out) {
  out.clear();
  out.push_back(centre);
  appendArcPoints(out, centre, radius, startDegrees, sweep, chordFor(tolerance, radius));
}

void plotterRing(const std::vector<FigurePoint>& user, Rings& rings) {
  rings.emplace_back();
  for (const FigurePoint& p : user) {
    const PlotPoint q = userPointToPlotter(p);
    rings.back().push_back({static_cast<double>(q.x), static_cast<double>(q.y)});
  }
}

void bezierChordPoints(FigurePoint p0, FigurePoint p1, FigurePoint p2, FigurePoint p3,
                       std::vector<PlotPoint>& out) {
  // Chords fine enough in plotter units: flatten the mapped curve.
  const PlotPoint q0 = userPointToPlotter(p0), q1 = userPointToPlotter(p1),
                  q2 = userPointToPlotter(p2), q3 = userPointToPlotter(p3);
  std::vector<FigurePoint> points;
  appendBezierPoints(points, {double(q0.x), double(q0.y)}, {double(q1.x), double(q1.y)},
                     {double(q2.x), double(q2.y)}, {double(q3.x), double(q3.y)});
  for (std::size_t i = 0; i + 1 < points.size(); ++i) out.push_back(roundedPoint(points[i]));
}

}  // namespace kestrova
