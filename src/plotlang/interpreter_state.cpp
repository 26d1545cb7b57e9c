#include "plotlang/interpreter_state.h"

#include <algorithm>
#include <cmath>

#include "core/error_report.h"
#include "core/settings_record.h"
#include "plotlang/plot_reader.h"

namespace kestrova {

InterpreterState interpreter;

namespace {

constexpr int kErrorMaximumZoom = 27;

bool graphicsOpen = false;
CloseGraphicsFunction closeGraphicsHook = nullptr;

// The screen mapping's bounds: beyond them a coordinate no longer fits 32 bits.
constexpr float kMappingLimit = 2147483648.0f;

void maximumZoomExceeded() {
  if (graphicsOpen) {
    graphicsOpen = false;
    if (closeGraphicsHook != nullptr) closeGraphicsHook();
  }
  showError(kErrorMaximumZoom, "");
}

double rangeLow(Axis axis) {
  return axis == kAxisX ? settings.plotter.lowX : settings.plotter.lowY;
}

// a x b / c truncated toward zero, with a product too wide for 64 bits; held
// within +-2^62 so that the sums after it cannot overflow either.
int64_t scaledStep(int64_t a, int64_t b, int64_t c) {
  __int128 q = static_cast<__int128>(a) * b / c;
  constexpr int64_t kLimit = int64_t{1} << 62;
  if (q > kLimit) return kLimit;
  if (q < -kLimit) return -kLimit;
  return static_cast<int64_t>(q);
}

int32_t toInt32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

struct Window {
  int64_t xmin, ymin, xmax, ymax;
};

// True when the line through the segment passes wholly beside the window:
// all four corners strictly on one side of it. With the box test this is
// the exact test of whether the segment meets the window at all.
bool lineMissesWindow(int64_t x1, int64_t y1, int64_t x2, int64_t y2, const Window& w) {
  const __int128 dx = x2 - x1, dy = y2 - y1;
  int below = 0, above = 0;
  const int64_t xs[2] = {w.xmin, w.xmax}, ys[2] = {w.ymin, w.ymax};
  for (int64_t x : xs) {
    for (int64_t y : ys) {
      const __int128 side = dx * (y - y1) - dy * (x - x1);
      if (side < 0) ++below;
      if (side > 0) ++above;
    }
  }
  return below == 4 || above == 4;
}

// Clip steps 2 to 10 on endpoints ordered by x.
bool clipOrdered(int64_t& x1, int64_t& y1, int64_t& x2, int64_t& y2, const Window& w) {
  const int64_t xmin = w.xmin, ymin = w.ymin, xmax = w.xmax, ymax = w.ymax;
  if (x1 > xmax || x2 < xmin) return false;
  if ((y1 < ymin && y2 < ymin) || (y1 > ymax && y2 > ymax)) return false;
  // A segment that passes outside a corner would otherwise come out as a
  // zero-length segment outside the window.
  if (lineMissesWindow(x1, y1, x2, y2, w)) return false;
  // A zero divisor below means the moved endpoint now coincides with the other
  // one outside the window: nothing of the segment is visible.
  if (x1 < xmin) {
    if (x2 == x1) return false;
    y1 += scaledStep(xmin - x1, y2 - y1, x2 - x1);
    x1 = xmin;
  }
  if (y1 < ymin) {
    if (y2 == y1) return false;
    x1 += scaledStep(ymin - y1, x2 - x1, y2 - y1);
    y1 = ymin;
  }
  if (y1 > ymax) {
    if (y2 == y1) return false;
    x1 += scaledStep(ymax - y1, x2 - x1, y2 - y1);
    y1 = ymax;
  }
  if (x1 > xmax) return false;
  if (x2 > xmax) {
    if (x2 == x1) return false;
    y2 += scaledStep(xmax - x2, y2 - y1, x2 - x1);
    x2 = xmax;
  }
  if (y2 > ymax) {
    if (y2 == y1) return false;
    x2 += scaledStep(ymax - y2, x2 - x1, y2 - y1);
    y2 = ymax;
  }
  if (y2 < ymin) {
    if (y2 == y1) return false;
    x2 += scaledStep(ymin - y2, x2 - x1, y2 - y1);
    y2 = ymin;
  }
  return true;
}

// What IN and DF both put back: the label settings, the line type and its
// pattern, the input window, the fill and the ticks.
void defaultLabelsLinesAndFills(InterpreterState& s) {
  s.labelTerminator = defaultLabelTerminator(s.dialect);
  s.labelTerminatorPrinted = false;
  s.characterHeight = 150.0f;
  s.characterWidth = 114.0f;
  s.labelDirection = 0.0f;
  s.labelSlant = 0.0f;
  s.extraSpace = 0.0f;
  s.extraLine = 0.0f;
  s.textPath = 0;
  s.textLinesReversed = false;
  s.labelOrigin = 1;
  s.outputLineType = 0;
  s.linePatternLength = 4.0f;
  s.linePatternAbsolute = false;
  s.inputWindow = false;
  s.fillType = 1;
  s.fillSpacing = 0.0f;
  s.fillAngle = 0.0f;
  s.fillLevel = 100.0f;
  s.tickPositive = 50;
  s.tickNegative = 50;
}

}  // namespace

void resetInterpreterState(Dialect dialect) {
  InterpreterState& s = interpreter;
  s.dialect = validDialect(dialect);
  s.penDown = false;
  s.vectorOutputFlag = 0;
  s.selectedPen = 1;
  s.lastWrittenX = -2000000;
  s.lastWrittenY = -2000000;
  s.thickLines = false;
  s.absolute = true;
  const PlotterDefinition& p = settings.plotter;
  s.windowXMin = s.p1X = p.p1X;
  s.windowYMin = s.p1Y = p.p1Y;
  s.windowXMax = s.p2X = p.p2X;
  s.windowYMax = s.p2Y = p.p2Y;
  for (float& w : s.penWidth) w = 0.1f;
  for (bool& given : s.penWidthGiven) given = false;
  s.unitsPerCentimetre = kestrova::unitsPerCentimetre(s.dialect);
  s.inputWindowInUserUnits = false;
  s.chordByDeviation = false;
  s.relativeWidths = false;
  s.rotation = 0;
  s.realScaling = false;
  defaultLabelsLinesAndFills(s);
}

PenOnPaper penOnPaper() {
  PenOnPaper pen{userToPlotter(kAxisX, exactPlotX()), userToPlotter(kAxisY, exactPlotY())};
  rotatedToPaper(pen.x, pen.y);
  return pen;
}

void keepPenOnPaper(PenOnPaper pen) {
  if (strictVocabulary()) return;
  int32_t x = pen.x, y = pen.y;
  paperToRotated(x, y);  // IN turns the coordinate system back
  // Where the plot position still lands on the pen's unit (the scaling did
  // not change, or not there), it stays as it was, fractions and all.
  if (userToPlotter(kAxisX, exactPlotX()) == x && userToPlotter(kAxisY, exactPlotY()) == y) return;
  if (!interpreter.userScaling) {
    setWholePlotPosition(x, y);
    return;
  }
  setPlotPositionAtPlotter(x, y);
}

void endUserScaling() {
  InterpreterState& s = interpreter;
  const PenOnPaper pen = penOnPaper();
  s.windowXMin = s.p1X;
  s.windowXMax = s.p2X;
  s.windowYMin = s.p1Y;
  s.windowYMax = s.p2Y;
  // A plotter turns scaling off (the window above is the same mapping).
  if (!strictVocabulary()) s.userScaling = s.realScaling = false;
  keepPenOnPaper(pen);
}

void setScalingPoints(const int32_t* v, int n) {
  InterpreterState& s = interpreter;
  const PenOnPaper pen = penOnPaper();
  if (n < 4) {
    setDefaultScalingPoints();
  } else {
    s.p1X = v[0];
    s.p1Y = v[1];
    s.p2X = v[2];
    s.p2Y = v[3];
  }
  keepPenOnPaper(pen);
}

void restoreDefaults() {
  InterpreterState& s = interpreter;
  const PenOnPaper pen = penOnPaper();
  s.absolute = true;
  s.userScaling = false;
  s.realScaling = false;
  s.windowXMin = s.p1X;
  s.windowYMin = s.p1Y;
  s.windowXMax = s.p2X;
  s.windowYMax = s.p2Y;
  defaultLabelsLinesAndFills(s);
  keepPenOnPaper(pen);
}

void initialiseInterpreterState() {
  InterpreterState& s = interpreter;
  const PenOnPaper onPaper = penOnPaper();
  const uint8_t pen = s.selectedPen;
  const uint8_t vectorFlag = s.vectorOutputFlag;
  const int32_t lastX = s.lastWrittenX, lastY = s.lastWrittenY;
  s.userScaling = false;
  resetInterpreterState(s.dialect);
  // The pen stays in its holder, and what the clipped plot writer has written
  // stays written.
  s.selectedPen = pen;
  s.vectorOutputFlag = vectorFlag;
  s.lastWrittenX = lastX;
  s.lastWrittenY = lastY;
  keepPenOnPaper(onPaper);
}

namespace {

// The scaling of SC's numbers, already checked.
void setScaling(InterpreterState& s, int32_t type, const double* v, int n) {
  s.userScaling = true;
  s.inputWindowInUserUnits = false;  // SC binds the input window where it stands
  auto whole = [](double x) {
    return x > -2147483649.0 && x < 2147483648.0 && x == std::trunc(x);
  };
  if (type == 0 && whole(v[0]) && whole(v[1]) && whole(v[2]) && whole(v[3])) {
    s.realScaling = false;
    s.windowXMin = truncToInt32(v[0]);
    s.windowXMax = truncToInt32(v[1]);
    s.windowYMin = truncToInt32(v[2]);
    s.windowYMax = truncToInt32(v[3]);
    return;
  }
  s.realScaling = true;
  s.scalingType = static_cast<uint8_t>(type);
  for (int i = 0; i < 4; ++i) s.scaling[i] = v[i];
  s.scalingLeft = type == 1 && n >= 6 ? std::clamp(v[5], 0.0, 100.0) : 50.0;
  s.scalingBottom = type == 1 && n >= 7 ? std::clamp(v[6], 0.0, 100.0) : 50.0;
  // The whole window: the user units at P1 and P2, for what reads it.
  s.windowXMin = truncToInt32(plotterToUser(kAxisX, s.p1X));
  s.windowXMax = truncToInt32(plotterToUser(kAxisX, s.p2X));
  s.windowYMin = truncToInt32(plotterToUser(kAxisY, s.p1Y));
  s.windowYMax = truncToInt32(plotterToUser(kAxisY, s.p2Y));
}

}  // namespace

bool setUserScaling(const double* v, int n) {
  InterpreterState& s = interpreter;
  if (n < 4) return false;
  const int32_t type = n >= 5 ? truncToInt32(v[4]) : 0;
  if (type < 0 || type > 2) return false;
  if (type == 2 && (v[1] == 0.0 || v[3] == 0.0)) return false;
  const PenOnPaper pen = penOnPaper();
  setScaling(s, type, v, n);
  keepPenOnPaper(pen);
  return true;
}

ScalingLine realScalingLine(Axis axis) {
  const InterpreterState& s = interpreter;
  const bool onX = axis == kAxisX;
  const double p1 = onX ? s.p1X : s.p1Y, p2 = onX ? s.p2X : s.p2Y;
  const double s1 = s.scaling[onX ? 0 : 2], s2 = s.scaling[onX ? 1 : 3];
  if (s.scalingType == 2) return {p1 - s1 * s2, s2};  // s2 is the factor
  // A window without width keeps the plot's own scale from its corner.
  auto factorOf = [](double d, double w) { return w == 0.0 ? 1.0 : d / w; };
  if (s.scalingType == 0) {
    const double f = factorOf(p2 - p1, s2 - s1);
    return {p1 - s1 * f, f};
  }
  // Isotropic: the smaller scale on both axes, each keeping its direction;
  // the window is placed in the room left on the other axis by the left
  // (bottom) percentage.
  const double wx = s.scaling[1] - s.scaling[0], wy = s.scaling[3] - s.scaling[2];
  const double fx = std::fabs(factorOf(static_cast<double>(s.p2X) - s.p1X, wx));
  const double fy = std::fabs(factorOf(static_cast<double>(s.p2Y) - s.p1Y, wy));
  const double scale = wx == 0.0 ? fy : wy == 0.0 ? fx : std::min(fx, fy);
  const double w = s2 - s1;
  const double f = (p2 - p1 < 0) != (w < 0) ? -scale : scale;
  const double span = std::fabs(w) * scale;
  const double room = std::fabs(p2 - p1) - span;
  const double start =
      std::min(p1, p2) + room * (onX ? s.scalingLeft : s.scalingBottom) / 100.0;
  const double low = std::min(s1, s2);
  return {f >= 0 ? start - low * f : start + span - low * f, f};
}

int32_t applyRealScaling(Axis axis, double value) {
  const ScalingLine line = realScalingLine(axis);
  return truncToInt32(line.origin + value * line.factor);
}

double scalingWindowExtent(Axis axis) {
  const InterpreterState& s = interpreter;
  const bool onX = axis == kAxisX;
  if (s.userScaling && s.realScaling) {
    const ScalingLine line = realScalingLine(axis);
    const double d = onX ? static_cast<double>(s.p2X) - s.p1X : static_cast<double>(s.p2Y) - s.p1Y;
    return line.factor == 0.0 ? d : d / line.factor;
  }
  return onX ? static_cast<double>(s.windowXMax) - s.windowXMin
             : static_cast<double>(s.windowYMax) - s.windowYMin;
}

int32_t userToPlotterFraction(Axis axis, double value) {
  const InterpreterState& s = interpreter;
  if (!s.userScaling) return truncToInt32(value);
  if (s.realScaling) return applyRealScaling(axis, value);
  const double s1 = axis == kAxisX ? s.windowXMin : s.windowYMin;
  const double s2 = axis == kAxisX ? s.windowXMax : s.windowYMax;
  const double p1 = axis == kAxisX ? s.p1X : s.p1Y;
  const double p2 = axis == kAxisX ? s.p2X : s.p2Y;
  if (s2 == s1) return truncToInt32(p1 + (value - s1));
  return truncToInt32(p1 + (value - s1) * (p2 - p1) / (s2 - s1));
}

double plotterToUser(Axis axis, double value) {
  const InterpreterState& s = interpreter;
  if (!s.userScaling) return value;
  if (s.realScaling) {
    const ScalingLine line = realScalingLine(axis);
    return line.factor == 0.0 ? value - line.origin : (value - line.origin) / line.factor;
  }
  const double s1 = axis == kAxisX ? s.windowXMin : s.windowYMin;
  const double s2 = axis == kAxisX ? s.windowXMax : s.windowYMax;
  const double p1 = axis == kAxisX ? s.p1X : s.p1Y;
  const double p2 = axis == kAxisX ? s.p2X : s.p2Y;
  if (s2 == s1 || p2 == p1) return s1 + (value - p1);
  return s1 + (value - p1) * (s2 - s1) / (p2 - p1);
}

double userAtPlotterUnit(Axis axis, int32_t value) {
  const double u = plotterToUser(axis, value);
  if (!interpreter.userScaling || userToPlotter(axis, u) == value) return u;
  // The user units of one plotter unit, with their direction.
  const double unit = plotterToUser(axis, static_cast<double>(value) + 1.0) - u;
  if (!std::isfinite(unit) || unit == 0.0) return u;
  // Steps from the rounding error's size, doubling; under a quarter of a
  // plotter unit each, none can step over the unit sought.
  const double most = 0.25 * std::fabs(unit);
  double v = u;
  for (double step = std::max(std::fabs(u) * 0x1p-52, most * 0x1p-40); step <= most; step *= 2) {
    const int32_t at = userToPlotter(axis, v);
    if (at == value) return v;
    v += (at < value) == (unit > 0) ? step : -step;
  }
  return userToPlotter(axis, v) == value ? v : u;
}

bool uniformUserScaling() {
  const InterpreterState& s = interpreter;
  if (!s.userScaling) return true;
  if (s.realScaling) {
    const double fx = realScalingLine(kAxisX).factor, fy = realScalingLine(kAxisY).factor;
    // Equal to the precision of the numbers read (32-bit floats), so that a
    // window written out with decimals is the same scale again.
    return fx > 0 && fy > 0 && std::fabs(fx - fy) <= 1e-6 * std::max(fx, fy);
  }
  // Each axis' scale as a fraction; a window of no width keeps the scale at one.
  auto scale = [](int64_t p1, int64_t p2, int64_t w1, int64_t w2, int64_t& num, int64_t& den) {
    num = p2 - p1;
    den = w2 - w1;
    if (den == 0) num = den = 1;
    if (den < 0) {
      num = -num;
      den = -den;
    }
  };
  int64_t nx, dx, ny, dy;
  scale(s.p1X, s.p2X, s.windowXMin, s.windowXMax, nx, dx);
  scale(s.p1Y, s.p2Y, s.windowYMin, s.windowYMax, ny, dy);
  return nx > 0 && ny > 0 && static_cast<__int128>(nx) * dy == static_cast<__int128>(ny) * dx;
}

namespace {
// One axis of a user scaling with what follows from it: the scale as a
// fraction d / w and the window corner's share, the same for every point.
struct ScalingAxis {
  int32_t s1 = 0, s2 = 0, p1 = 0, p2 = 0;
  int32_t d = 0, w = 0, share = 0;
};
}  // namespace

int32_t applyUserScalingOn(Axis axis, int32_t value) {
  const InterpreterState& s = interpreter;
  if (s.realScaling) [[unlikely]]
    return applyRealScaling(axis, value);
  const bool onX = axis == kAxisX;
  const int32_t s1 = onX ? s.windowXMin : s.windowYMin;
  const int32_t s2 = onX ? s.windowXMax : s.windowYMax;
  const int32_t p1 = onX ? s.p1X : s.p1Y;
  const int32_t p2 = onX ? s.p2X : s.p2Y;
  // Kept for each axis (all zero to begin with, which is consistent).
  thread_local ScalingAxis kept[2];
  ScalingAxis& k = kept[onX ? 0 : 1];
  if (k.s1 != s1 || k.s2 != s2 || k.p1 != p1 || k.p2 != p2) [[unlikely]] {
    k.s1 = s1;
    k.s2 = s2;
    k.p1 = p1;
    k.p2 = p2;
    k.d = sub32(p2, p1);
    k.w = sub32(s2, s1);
    k.share = k.w == 0 ? 0 : div32(mul32(s1, k.d), k.w);
  }
  // A window without width cannot be divided by; keep the plot's own scale
  // from the window corner so the drawing stays where P1 puts it.
  if (k.w == 0) [[unlikely]]
    return add32(p1, sub32(value, s1));
  return sub32(add32(p1, div32(mul32(value, k.d), k.w)), k.share);
}

double plottingExtent(Axis axis) {
  const PlotterDefinition& p = settings.plotter;
  double extent = axis == kAxisX ? static_cast<double>(p.highX) - p.lowX
                                 : static_cast<double>(p.highY) - p.lowY;
  return extent == 0.0 ? 1.0 : extent;
}

namespace {

// The screen mappings before the pan (screen x, screen y); out of range they
// report "Maximum Zoom Exceeded." and give the value as it is.
float unpannedHorizontal(int32_t value, Axis axis) {
  const InterpreterState& s = interpreter;
  const double z = settings.screenAspect;
  const double wa = s.screenWidth * s.zoom;
  float e = static_cast<float>((value - rangeLow(axis)) * wa / (plottingExtent(axis) * z));
  e = static_cast<float>(std::min(z, 1.0) * e);
  if (axis == kAxisY) e = static_cast<float>(wa - e);
  // Written so that NaN (from an aspect of 0) fails it too.
  if (!(e >= -kMappingLimit && e <= kMappingLimit)) maximumZoomExceeded();
  return e;
}

float unpannedVertical(int32_t value, Axis axis) {
  const InterpreterState& s = interpreter;
  const double z = settings.screenAspect;
  const double ha = s.screenHeight * s.zoom;
  float e = static_cast<float>(ha - (value - rangeLow(axis)) * z * ha / (plottingExtent(axis) * z));
  e = static_cast<float>(std::min(z, 1.0) * e);
  if (!(e >= -kMappingLimit && e <= kMappingLimit)) maximumZoomExceeded();
  return e;
}

}  // namespace

int32_t mapToScreenHorizontal(int32_t value, Axis axis) {
  return panScreenX(unpannedHorizontal(value, axis));
}

int32_t mapToScreenVertical(int32_t value, Axis axis) {
  return panScreenY(unpannedVertical(value, axis));
}

namespace {

// The turns of the rotated system onto the paper and back, in doubles.
void turnOntoPaper(int rotation, double& x, double& y) {
  const PlotterDefinition& p = settings.plotter;
  const double lx = p.lowX, ly = p.lowY, hx = p.highX, hy = p.highY;
  const double rx = x, ry = y;
  switch (rotation) {
    case 90:
      x = hx - (ry - ly);
      y = ly + (rx - lx);
      break;
    case 180:
      x = hx - (rx - lx);
      y = hy - (ry - ly);
      break;
    case 270:
      x = lx + (ry - ly);
      y = hy - (rx - lx);
      break;
    default:
      break;
  }
}

void turnOffPaper(int rotation, double& x, double& y) {
  const PlotterDefinition& p = settings.plotter;
  const double lx = p.lowX, ly = p.lowY, hx = p.highX, hy = p.highY;
  const double px = x, py = y;
  switch (rotation) {
    case 90:
      x = lx + (py - ly);
      y = ly + (hx - px);
      break;
    case 180:
      x = lx + (hx - px);
      y = ly + (hy - py);
      break;
    case 270:
      x = lx + (hy - py);
      y = ly + (px - lx);
      break;
    default:
      break;
  }
}

int32_t heldToInt32(double v) {
  return static_cast<int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
}

}  // namespace

void rotatedToPaper(double& x, double& y) {
  turnOntoPaper(interpreter.rotation, x, y);
}
void paperToRotated(double& x, double& y) {
  turnOffPaper(interpreter.rotation, x, y);
}
void turnOntoPaper(int32_t& x, int32_t& y) {
  double dx = x, dy = y;
  turnOntoPaper(interpreter.rotation, dx, dy);
  x = heldToInt32(dx);
  y = heldToInt32(dy);
}
void turnOffPaper(int32_t& x, int32_t& y) {
  double dx = x, dy = y;
  turnOffPaper(interpreter.rotation, dx, dy);
  x = heldToInt32(dx);
  y = heldToInt32(dy);
}

void setDefaultScalingPoints() {
  InterpreterState& s = interpreter;
  const PlotterDefinition& p = settings.plotter;
  int32_t ax = p.p1X, ay = p.p1Y, bx = p.p2X, by = p.p2Y;
  if (s.rotation == 0) {
    s.p1X = ax;
    s.p1Y = ay;
    s.p2X = bx;
    s.p2Y = by;
    return;
  }
  paperToRotated(ax, ay);
  paperToRotated(bx, by);
  s.p1X = std::min(ax, bx);
  s.p1Y = std::min(ay, by);
  s.p2X = std::max(ax, bx);
  s.p2Y = std::max(ay, by);
}

void setRotation(int32_t degrees) {
  if (degrees % 90 != 0) return;
  const auto rotation = static_cast<int16_t>((degrees % 360 + 360) % 360);
  if (rotation == interpreter.rotation) return;
  interpreter.rotation = rotation;
  setDefaultScalingPoints();
}

UnpannedPoint plotPointUnpanned(int32_t x, int32_t y) {
  if (interpreter.rotation != 0) rotatedToPaper(x, y);
  if (settings.plotter.rotation == 0)
    return {unpannedHorizontal(x, kAxisX), unpannedVertical(y, kAxisY)};
  return {unpannedHorizontal(y, kAxisY), unpannedVertical(x, kAxisX)};
}

ScreenPoint plotPointToScreen(int32_t x, int32_t y) {
  const UnpannedPoint u = plotPointUnpanned(x, y);
  return {panScreenX(u.x), panScreenY(u.y)};
}

bool graphicsActive() {
  return graphicsOpen;
}
void setGraphicsActive(bool active) {
  graphicsOpen = active;
}
void setCloseGraphics(CloseGraphicsFunction closeGraphics) {
  closeGraphicsHook = closeGraphics;
}

bool clipSegment(int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2) {
  const InterpreterState& s = interpreter;
  return clipSegmentToWindow(x1, y1, x2, y2, s.clipXMin, s.clipYMin, s.clipXMax, s.clipYMax);
}

bool clipSegmentToWindow(int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2, int32_t xmin,
                         int32_t ymin, int32_t xmax, int32_t ymax) {
  // Both endpoints inside: the segment stays as it is (the usual stroke).
  if (x1 >= xmin && x1 <= xmax && y1 >= ymin && y1 <= ymax && x2 >= xmin && x2 <= xmax &&
      y2 >= ymin && y2 <= ymax)
    return true;
  const Window w{xmin, ymin, xmax, ymax};
  int64_t ax = x1, ay = y1, bx = x2, by = y2;
  bool exchanged = bx < ax;
  if (exchanged) {
    std::swap(ax, bx);
    std::swap(ay, by);
  }
  bool visible = clipOrdered(ax, ay, bx, by, w);
  if (exchanged) {
    std::swap(ax, bx);
    std::swap(ay, by);
  }
  x1 = toInt32(ax);
  y1 = toInt32(ay);
  x2 = toInt32(bx);
  y2 = toInt32(by);
  return visible;
}

int clampPen(int32_t pen) {
  return pen > 8 ? 8 : pen < 0 ? 0 : pen;
}

int16_t lineThicknessForPen(int32_t pen, ThicknessForm form) {
  InterpreterState& s = interpreter;
  float w = s.penWidth[clampPen(pen)] * s.unitsPerCentimetre;
  double thickness;
  if (form == kThicknessScreen) {
    double extent = settings.plotter.rotation == 0 ? s.screenHeight : s.screenWidth;
    thickness = extent * s.zoom * w / plottingExtent(kAxisY);
  } else {
    thickness = w;
  }
  // A negative or huge width would otherwise wrap into a nonsense thickness.
  s.lineThickness = static_cast<int16_t>(std::clamp<int32_t>(truncToInt32(thickness), 0, 32767));
  return s.lineThickness;
}

int colourForPen(int32_t pen, int maxColour) {
  int index = settings.penColor[clampPen(pen)];
  if (index < 0 || index >= kColourChoiceCount) return 15;
  int colour = kColourChoiceValue[index];
  return colour > maxColour ? 15 : colour;
}

}  // namespace kestrova
