#include "translate/stroke_output.h"

#include <algorithm>
#include <cmath>

#include "core/settings_record.h"
#include "plotlang/interpreter_state.h"
#include "plotlang/plot_reader.h"
#include "translate/clipped_plot_writer.h"
#include "translate/dxf_writer.h"

namespace kestrova {

void setClipWindow() {
  const PlotterDefinition& p = settings.plotter;
  InterpreterState& s = interpreter;
  const double q = settings.screenAspect;
  const double qLow = std::min(q, 1.0);
  const double z = s.zoom;
  const double ex = s.screenWidth, ey = s.screenHeight;
  const double px = s.panX;
  const double xl = p.lowX, yl = p.lowY, xh = p.highX, yh = p.highY;
  // The products the viewer's mapping takes in 32 bits stay 32-bit here, so the
  // window is the inverse of what the screen showed; the rest is floating point.
  if (p.rotation == 0) {
    const double yTop = mul32(sub32(p.highY, p.lowY), s.panY);
    const double yBottom = mul32(sub32(p.highY, p.lowY), add32(s.screenHeight, s.panY));
    s.clipXMin = truncToInt32(xl + (xh - xl) * q * px / (qLow * ex * z));
    s.clipXMax = truncToInt32(xl + (xh - xl) * q * (ex + px) / (qLow * ex * z));
    s.clipYMax = truncToInt32(yh - yTop / (qLow * ey * z));
    s.clipYMin = truncToInt32(yh - yBottom / (qLow * ey * z));
  } else {
    const double xRight = mul32(sub32(p.highX, p.lowX), s.panY);
    const double xLeft = mul32(sub32(p.highX, p.lowX), add32(s.screenHeight, s.panY));
    s.clipXMax = truncToInt32(xh - xRight / (qLow * ey * z));
    s.clipXMin = truncToInt32(xh - xLeft / (qLow * ey * z));
    s.clipYMax = truncToInt32(yl + (yh - yl) * q * (ex * z - px) / (qLow * ex * z));
    s.clipYMin = truncToInt32(yl + (yh - yl) * q * (ex * z - ex - px) / (qLow * ex * z));
  }
}

void chooseFitFactor(FitSettings& fit) {
  const InterpreterState& s = interpreter;
  const double windowWidth = static_cast<double>(s.clipXMax) - s.clipXMin;
  const double windowHeight = static_cast<double>(s.clipYMax) - s.clipYMin;
  const double rangeWidth = static_cast<double>(fit.range.highX) - fit.range.lowX;
  const double rangeHeight = static_cast<double>(fit.range.highY) - fit.range.lowY;
  // Across a quarter turn the window's width fills the range's height.
  const double forWidth = fit.rotate ? rangeHeight : rangeWidth;
  const double forHeight = fit.rotate ? rangeWidth : rangeHeight;
  // A window without width (or height) is a line: only the other axis can say
  // how large it should be drawn, and without either the drawing keeps its size.
  const bool haveA = windowWidth != 0.0, haveB = windowHeight != 0.0;
  const double a = haveA ? forWidth / windowWidth : 0.0;
  const double b = haveB ? forHeight / windowHeight : 0.0;
  if (haveA && haveB) {
    fit.factor = b < a ? b : a;
  } else if (haveA) {
    fit.factor = a;
  } else if (haveB) {
    fit.factor = b;
  } else {
    fit.factor = 1.0;
  }
}

PlotPoint fitPoint(const FitSettings& fit, int32_t x, int32_t y) {
  const InterpreterState& s = interpreter;
  const double f = fit.factor;
  if (!fit.rotate) {
    return {truncToInt32((static_cast<double>(x) - s.clipXMin) * f + fit.range.lowX),
            truncToInt32((static_cast<double>(y) - s.clipYMin) * f + fit.range.lowY)};
  }
  return {truncToInt32(fit.range.highX - (static_cast<double>(s.clipYMax) - y) * f),
          truncToInt32((static_cast<double>(s.clipXMax) - x) * f + fit.range.lowY)};
}

ArcGeometry fitArc(const FitSettings& fit, const ArcGeometry& arc) {
  const PlotPoint c = fitPoint(fit, arc.cx, arc.cy);
  // The fit is a uniform scale with a turn: none or a quarter turn clockwise,
  // and half a turn more when the factor is negative (an inverted range).
  int32_t turn = fit.rotate ? -90 : 0;
  if (fit.factor < 0) turn += 180;
  return {c.x, c.y, truncToInt32(std::fabs(arc.r * fit.factor)), arc.start + turn, arc.end + turn};
}

void outputStroke(TranslationRun& run, int32_t x1, int32_t y1, int32_t x2, int32_t y2, bool zoom) {
  const InterpreterState& s = interpreter;
  if (!s.penDown) {
    if (run.tap != nullptr) {
      rotatedToPaper(x1, y1);
      rotatedToPaper(x2, y2);
      run.tap->move(x1, y1, x2, y2, false);
    }
    return;
  }
  // The input window (IW) clips as the plotter's does, before the view's clip.
  if (s.inputWindow && !clipSegmentToWindow(x1, y1, x2, y2, s.inputXMin, s.inputYMin, s.inputXMax,
                                            s.inputYMax))
    return;
  // Onto the paper, where the view's clip window and the fit are.
  if (s.rotation != 0) {
    rotatedToPaper(x1, y1);
    rotatedToPaper(x2, y2);
  }
  if (run.tap != nullptr && run.tap->move(x1, y1, x2, y2, true)) return;
  if (zoom && !clipSegment(x1, y1, x2, y2)) return;
  if (run.fit.enabled) {
    const PlotPoint a = fitPoint(run.fit, x1, y1);
    const PlotPoint b = fitPoint(run.fit, x2, y2);
    x1 = a.x;
    y1 = a.y;
    x2 = b.x;
    y2 = b.y;
  }
  if (run.plot()) {
    writeStroke(run, x1, y1, x2, y2);
  } else {
    writeSegment(layerForPen(s.selectedPen), s.outputLineType, x1, y1, x2, y2);
  }
  run.countVector();
}

}  // namespace kestrova
