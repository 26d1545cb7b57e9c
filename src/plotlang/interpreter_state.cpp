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

// Clip steps 2 to 10 on endpoints ordered by x.
bool clipOrdered(int64_t& x1, int64_t& y1, int64_t& x2, int64_t& y2) {
  const int64_t xmin = interpreter.clipXMin, ymin = interpreter.clipYMin;
  const int64_t xmax = interpreter.clipXMax, ymax = interpreter.clipYMax;
  if (x1 > xmax || x2 < xmin) return false;
  if ((y1 < ymin && y2 < ymin) || (y1 > ymax && y2 > ymax)) return false;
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

}  // namespace

int32_t add32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
int32_t sub32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
int32_t mul32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
int32_t div32(int32_t a, int32_t b) {
  if (b == 0) return 0;
  if (b == -1) return sub32(0, a);  // INT32_MIN / -1 wraps to INT32_MIN
  return a / b;
}

void resetInterpreterState(Dialect dialect) {
  InterpreterState& s = interpreter;
  s.dialect = validDialect(dialect);
  s.penDown = false;
  s.vectorOutputFlag = 0;
  s.selectedPen = 1;
  s.lastWrittenX = -2000000;
  s.lastWrittenY = -2000000;
  s.outputLineType = 0;
  s.thickLines = false;
  s.characterHeight = 150.0f;
  s.labelDirection = 0.0f;
  s.labelOrigin = 1;
  s.absolute = true;
  const PlotterDefinition& p = settings.plotter;
  s.windowXMin = s.p1X = p.p1X;
  s.windowYMin = s.p1Y = p.p1Y;
  s.windowXMax = s.p2X = p.p2X;
  s.windowYMax = s.p2Y = p.p2Y;
  s.tickPositive = 50;
  s.tickNegative = 50;
  for (float& w : s.penWidth) w = 0.1f;
  s.labelTerminator = defaultLabelTerminator(s.dialect);
  s.unitsPerCentimetre = kestrova::unitsPerCentimetre(s.dialect);
}

int32_t applyUserScaling(Axis axis, int32_t value) {
  const InterpreterState& s = interpreter;
  if (!s.userScaling) return value;
  int32_t s1 = axis == kAxisX ? s.windowXMin : s.windowYMin;
  int32_t s2 = axis == kAxisX ? s.windowXMax : s.windowYMax;
  int32_t p1 = axis == kAxisX ? s.p1X : s.p1Y;
  int32_t p2 = axis == kAxisX ? s.p2X : s.p2Y;
  int32_t d = sub32(p2, p1);
  int32_t w = sub32(s2, s1);
  // A window without width cannot be divided by; keep the plot's own scale
  // from the window corner so the drawing stays where P1 puts it.
  if (w == 0) return add32(p1, sub32(value, s1));
  return sub32(add32(p1, div32(mul32(value, d), w)), div32(mul32(s1, d), w));
}

double plottingExtent(Axis axis) {
  const PlotterDefinition& p = settings.plotter;
  double extent = axis == kAxisX ? static_cast<double>(p.highX) - p.lowX
                                 : static_cast<double>(p.highY) - p.lowY;
  return extent == 0.0 ? 1.0 : extent;
}

int32_t mapToScreenHorizontal(int32_t value, Axis axis) {
  const InterpreterState& s = interpreter;
  const double z = settings.screenAspect;
  const double wa = s.screenWidth * s.zoom;
  float e = static_cast<float>((value - rangeLow(axis)) * wa / (plottingExtent(axis) * z));
  e = static_cast<float>(std::min(z, 1.0) * e);
  if (axis == kAxisY) e = static_cast<float>(wa - e);
  // Written so that NaN (from an aspect of 0) fails it too.
  if (!(e >= -kMappingLimit && e <= kMappingLimit)) maximumZoomExceeded();
  return truncToInt32(static_cast<double>(e) - s.panX);
}

int32_t mapToScreenVertical(int32_t value, Axis axis) {
  const InterpreterState& s = interpreter;
  const double z = settings.screenAspect;
  const double ha = s.screenHeight * s.zoom;
  float e = static_cast<float>(ha - (value - rangeLow(axis)) * z * ha / (plottingExtent(axis) * z));
  e = static_cast<float>(std::min(z, 1.0) * e);
  if (!(e >= -kMappingLimit && e <= kMappingLimit)) maximumZoomExceeded();
  return truncToInt32(static_cast<double>(e) - s.panY);
}

ScreenPoint plotPointToScreen(int32_t x, int32_t y) {
  if (settings.plotter.rotation == 0)
    return {mapToScreenHorizontal(x, kAxisX), mapToScreenVertical(y, kAxisY)};
  return {mapToScreenHorizontal(y, kAxisY), mapToScreenVertical(x, kAxisX)};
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
  int64_t ax = x1, ay = y1, bx = x2, by = y2;
  bool exchanged = bx < ax;
  if (exchanged) {
    std::swap(ax, bx);
    std::swap(ay, by);
  }
  bool visible = clipOrdered(ax, ay, bx, by);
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
