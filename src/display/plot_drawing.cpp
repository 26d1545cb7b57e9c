#include "display/plot_drawing.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "display/display_list.h"
#include "display/drawing_survey.h"
#include "display/graphics_startup.h"
#include "platform/graphics/font8x8.h"
#include "plotlang/interpreter_state.h"

namespace kestrova {

namespace {

// Circles and arcs up to this radius, around centres this near, go to the
// framebuffer's own rasteriser; larger ones (a deep zoom) are drawn as chords,
// so that the work stays with what the screen shows.
constexpr int64_t kRasterRadius = 1 << 15;
constexpr int64_t kRasterCentre = 1 << 20;
// A glyph pixel this large would be more than many screens wide.
constexpr int kLargestTextScale = 1 << 16;
constexpr double kPi = 3.14159265358979323846;

// The list the steps are recorded into, or nullptr.
DisplayList* recorder = nullptr;
// The survey the steps report to, or nullptr.
DrawingSurvey* survey = nullptr;

Framebuffer& fb() {
  return graphicsScreen();
}

// True when the box from (x1, y1) to (x2, y2) (any order) meets the screen.
bool meetsScreen(int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  return x2 >= 0 && y2 >= 0 && x1 <= fb().maxX() && y1 <= fb().maxY();
}

// Whether any point of the circle's outline can fall on the screen: the
// screen is neither wholly outside the circle nor wholly within it.
bool outlineMeetsScreen(int64_t cx, int64_t cy, int64_t r) {
  const double maxX = fb().maxX(), maxY = fb().maxY();
  const double nearX = std::clamp<double>(static_cast<double>(cx), 0.0, maxX) - cx;
  const double nearY = std::clamp<double>(static_cast<double>(cy), 0.0, maxY) - cy;
  const double farX = std::max(std::abs(0.0 - cx), std::abs(maxX - cx));
  const double farY = std::max(std::abs(0.0 - cy), std::abs(maxY - cy));
  const double nearest = std::sqrt(nearX * nearX + nearY * nearY);
  const double farthest = std::sqrt(farX * farX + farY * farY);
  return nearest <= r + 1.0 && farthest >= r - 1.0;
}

// A line between any two points, cut to the screen before it is rasterised.
void clippedLine(double x1, double y1, double x2, double y2) {
  // Liang-Barsky against the screen, in doubles: the ends may lie far off.
  const double maxX = fb().maxX(), maxY = fb().maxY();
  double t0 = 0.0, t1 = 1.0;
  const double dx = x2 - x1, dy = y2 - y1;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {x1, maxX - x1, y1, maxY - y1};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0.0) {
      if (q[i] < 0.0) return;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0.0) {
      if (t > t1) return;
      t0 = std::max(t0, t);
    } else {
      if (t < t0) return;
      t1 = std::min(t1, t);
    }
  }
  fb().line(static_cast<int>(std::lround(x1 + t0 * dx)), static_cast<int>(std::lround(y1 + t0 * dy)),
            static_cast<int>(std::lround(x1 + t1 * dx)), static_cast<int>(std::lround(y1 + t1 * dy)));
}

// An arc of a large circle as chords no further than half a pixel from it,
// counter-clockwise from `start` to `end` degrees (screen y grows downward).
void chordArc(double cx, double cy, double r, double start, double end) {
  const double step = 2.0 * std::acos(std::max(-1.0, 1.0 - 0.5 / r));
  const double from = start * kPi / 180.0, span = (end - start) * kPi / 180.0;
  const long count = std::max(1L, static_cast<long>(std::ceil(std::abs(span) / step)));
  double px = cx + r * std::cos(from), py = cy - r * std::sin(from);
  for (long i = 1; i <= count; ++i) {
    const double a = from + span * static_cast<double>(i) / static_cast<double>(count);
    const double x = cx + r * std::cos(a), y = cy - r * std::sin(a);
    if (meetsScreen(static_cast<int64_t>(std::floor(std::min(px, x))) - 1,
                    static_cast<int64_t>(std::floor(std::min(py, y))) - 1,
                    static_cast<int64_t>(std::ceil(std::max(px, x))) + 1,
                    static_cast<int64_t>(std::ceil(std::max(py, y))) + 1))
      clippedLine(px, py, x, y);
    px = x;
    py = y;
  }
}

bool rasterisable(int64_t cx, int64_t cy, int64_t r) {
  return r <= kRasterRadius && cx > -kRasterCentre && cx < kRasterCentre && cy > -kRasterCentre &&
         cy < kRasterCentre;
}

}  // namespace

void drawScreenSegment(int32_t sx, int32_t sy) {
  InterpreterState& s = interpreter;
  if (s.penDown) {
    int32_t x1 = s.screenX, y1 = s.screenY, x2 = sx, y2 = sy;
    // A stroke with both ends in the clip window is its own clipped stroke.
    const bool inside = x1 >= s.clipXMin && x1 <= s.clipXMax && x2 >= s.clipXMin &&
                        x2 <= s.clipXMax && y1 >= s.clipYMin && y1 <= s.clipYMax &&
                        y2 >= s.clipYMin && y2 <= s.clipYMax;
    // One wholly beside the window on one side is none (the usual stroke
    // of a zoomed view), without the clip's arithmetic.
    const bool beside = (x1 < s.clipXMin && x2 < s.clipXMin) ||
                        (x1 > s.clipXMax && x2 > s.clipXMax) ||
                        (y1 < s.clipYMin && y2 < s.clipYMin) || (y1 > s.clipYMax && y2 > s.clipYMax);
    if (inside || (!beside && clipSegment(x1, y1, x2, y2))) {
      const auto a = static_cast<int16_t>(x1), b = static_cast<int16_t>(y1);
      const auto c = static_cast<int16_t>(x2), d = static_cast<int16_t>(y2);
      if (s.thickLines) {
        drawThickLine(a, b, c, d);
      } else {
        fb().line(a, b, c, d);
      }
    }
  }
  s.screenX = sx;
  s.screenY = sy;
}

namespace {

// Label text at the screen point (cx, cy); see drawLabelPiece.
void drawLabelAt(int32_t cx, int32_t cy, const char* text, std::size_t n, int quarter, float hp,
                 int32_t m) {
  if (m >= 1) {
    drawPlotText(cx, cy, text, n, quarter, m);
    return;
  }
  // Too small to read: one line for the text, half its height above the baseline.
  static const int kAlong[4][2] = {{1, 0}, {0, -1}, {-1, 0}, {0, 1}};
  const int ax = kAlong[quarter & 3][0], ay = kAlong[quarter & 3][1];
  const double up = hp / 2.0, length = n * static_cast<double>(hp) * 6.0 / 7.0;
  const double x1 = cx + ay * up, y1 = cy - ax * up;
  drawPlotLine(truncToInt32(x1), truncToInt32(y1), truncToInt32(x1 + ax * length),
               truncToInt32(y1 + ay * length));
}

}  // namespace

void recordDrawingInto(DisplayList* list) {
  recorder = list;
}

void abandonRecording() {
  if (recorder != nullptr) recorder->abandon();
}

void surveyDrawingInto(DrawingSurvey* s) {
  survey = s;
}

namespace {

// The box a label's text covers, from its baseline's start (before the pan)
// `quarter` quarter turns from the right; see drawLabelAt.
void surveyLabel(UnpannedPoint at, std::size_t n, int quarter, float hp, int32_t m) {
  static const int kAlong[4][2] = {{1, 0}, {0, -1}, {-1, 0}, {0, 1}};
  const int ax = kAlong[quarter & 3][0], ay = kAlong[quarter & 3][1], ux = ay, uy = -ax;
  const double along = m >= 1 ? static_cast<double>(n) * 8.0 * m : n * static_cast<double>(hp) * 6.0 / 7.0;
  const double across = m >= 1 ? 8.0 * m : static_cast<double>(hp) / 2.0;
  const double x = at.x, y = at.y;
  survey->inkBox(x, y, x + ax * along + ux * across, y + ay * along + uy * across);
}

// The box of an arc about `c` of `radius` from `start` to `end` degrees
// (counter-clockwise, screen y downward): its ends and the quarter points it passes.
void surveyArc(UnpannedPoint c, double radius, double start, double end) {
  if (end < start) end += 360.0 * std::ceil((start - end) / 360.0);
  if (end - start > 360.0) end = start + 360.0;
  auto at = [&](double degrees) {
    const double a = degrees * kPi / 180.0;
    survey->inkBox(c.x + radius * std::cos(a), c.y - radius * std::sin(a), c.x + radius * std::cos(a),
                   c.y - radius * std::sin(a));
  };
  at(start);
  at(end);
  for (double q = std::ceil(start / 90.0) * 90.0; q < end; q += 90.0) at(q);
}

}  // namespace

void drawSegment(UnpannedPoint to) {
  InterpreterState& s = interpreter;
  if (recorder != nullptr) [[unlikely]] {
    if (s.penDown) recorder->strokeState(s.thickLines);
    recorder->addSegment(s.penDown, to);
  }
  if (survey != nullptr) [[unlikely]] {
    if (s.penDown) {
      survey->ink(to);
    } else {
      survey->penUpMove(to);
    }
  }
  drawScreenSegment(panScreenX(to.x), panScreenY(to.y));
}

void setScreenPosition(UnpannedPoint at) {
  if (recorder != nullptr) [[unlikely]]
    recorder->addPosition(at);
  if (survey != nullptr) [[unlikely]]
    survey->penUpMove(at);
  interpreter.screenX = panScreenX(at.x);
  interpreter.screenY = panScreenY(at.y);
}

void drawStroke(UnpannedPoint from, UnpannedPoint to) {
  InterpreterState& s = interpreter;
  if (recorder != nullptr) [[unlikely]] {
    recorder->strokeState(s.thickLines);
    recorder->addStroke(from, to);
  }
  if (survey != nullptr) [[unlikely]]
    survey->stroke(from, to);
  const int32_t x = s.screenX, y = s.screenY;
  const bool down = s.penDown;
  s.screenX = panScreenX(from.x);
  s.screenY = panScreenY(from.y);
  s.penDown = true;
  drawScreenSegment(panScreenX(to.x), panScreenY(to.y));
  s.screenX = x;
  s.screenY = y;
  s.penDown = down;
}

void setScreenClip() {
  InterpreterState& s = interpreter;
  if (recorder != nullptr) [[unlikely]]
    recorder->addClipScreen();
  s.clipXMin = 0;
  s.clipYMin = 0;
  s.clipXMax = s.screenWidth;
  s.clipYMax = s.screenHeight;
}

void setScreenClip(UnpannedPoint a, UnpannedPoint b) {
  InterpreterState& s = interpreter;
  if (recorder != nullptr) [[unlikely]]
    recorder->addClipWindow(a, b);
  // The window's corners on the screen (a rotated plot turns it, so take the
  // box of both), met with the screen itself.
  const int32_t ax = panScreenX(a.x), ay = panScreenY(a.y);
  const int32_t bx = panScreenX(b.x), by = panScreenY(b.y);
  s.clipXMin = std::max(0, std::min(ax, bx));
  s.clipYMin = std::max(0, std::min(ay, by));
  s.clipXMax = std::min(s.screenWidth, std::max(ax, bx));
  s.clipYMax = std::min(s.screenHeight, std::max(ay, by));
}

void lineThicknessSet() {
  if (recorder != nullptr) [[unlikely]]
    recorder->addThickness(interpreter.lineThickness);
}

void carriagePointRead() {
  if (recorder != nullptr) [[unlikely]]
    recorder->carriageRead();
}

void drawCircleAtPosition(int32_t radius) {
  if (recorder != nullptr) [[unlikely]]
    recorder->addCircle(radius);
  if (survey != nullptr) [[unlikely]] {
    const UnpannedPoint c = survey->penPosition();
    survey->inkBox(c.x - radius, c.y - radius, static_cast<double>(c.x) + radius,
                   static_cast<double>(c.y) + radius);
  }
  drawPlotCircle(interpreter.screenX, interpreter.screenY, radius);
}

void drawArcAboutPosition(UnpannedPoint centre, int32_t start, int32_t end) {
  if (recorder != nullptr) [[unlikely]]
    recorder->addArc(centre, start, end);
  const int32_t cx = panScreenX(centre.x), cy = panScreenY(centre.y);
  const double dx = static_cast<double>(interpreter.screenX) - cx;
  const double dy = static_cast<double>(interpreter.screenY) - cy;
  const int32_t radius = truncToInt32(std::sqrt(dx * dx + dy * dy));
  if (survey != nullptr) [[unlikely]]
    surveyArc(centre, radius, start, end);
  if (radius == 0) {
    drawPlotPixel(cx, cy);
  } else {
    drawPlotArc(cx, cy, start, end, radius);
  }
}

void drawLabelPiece(UnpannedPoint at, const char* text, std::size_t length, int quarterTurns,
                    float height, int32_t scale) {
  if (recorder != nullptr) [[unlikely]]
    recorder->addLabel(&at, text, length, quarterTurns, height, scale);
  if (survey != nullptr) [[unlikely]]
    surveyLabel(at, length, quarterTurns, height, scale);
  drawLabelAt(panScreenX(at.x), panScreenY(at.y), text, length, quarterTurns, height, scale);
}

void drawLabelAtPosition(const char* text, std::size_t length, int quarterTurns, float height,
                         int32_t scale) {
  if (recorder != nullptr) [[unlikely]]
    recorder->addLabel(nullptr, text, length, quarterTurns, height, scale);
  if (survey != nullptr) [[unlikely]]
    surveyLabel(survey->penPosition(), length, quarterTurns, height, scale);
  drawLabelAt(interpreter.screenX, interpreter.screenY, text, length, quarterTurns, height, scale);
}

void drawThickLine(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  Framebuffer& f = fb();
  const int colour = f.color();
  const int dx = x2 - x1, dy = y2 - y1;
  const int sx = (dx > 0) - (dx < 0), sy = (dy > 0) - (dy < 0);
  const int ax = dx < 0 ? -dx : dx, ay = dy < 0 ? -dy : dy;
  const int h = interpreter.lineThickness / 2;
  int e = 0, x = x1, y = y1;
  // Pixels off the screen would be dropped anyway: each run is cut to it.
  // Neighbouring runs of the same span go as one box (a pen wider than the
  // screen is a screenful a box, not a pixel at a time).
  if (ax >= ay) {
    int first = x, spanY = y;
    const auto flush = [&](int last) {
      const int from = std::max(spanY - h, 0), to = std::min(spanY + h, f.maxY());
      if (from <= to) f.fillBox(std::min(first, last), from, std::max(first, last), to, colour);
    };
    for (int i = 0; i <= ax; ++i) {
      e += ay;
      if (e > ax) {
        e -= ax;
        y += sy;
      }
      if (y != spanY) {
        flush(x - sx);
        first = x;
        spanY = y;
      }
      x += sx;
    }
    flush(x - sx);
  } else {
    int first = y, spanX = x;
    const auto flush = [&](int last) {
      const int from = std::max(spanX - h, 0), to = std::min(spanX + h, f.maxX());
      if (from <= to) f.fillBox(from, std::min(first, last), to, std::max(first, last), colour);
    };
    for (int i = 0; i <= ay; ++i) {
      e += ax;
      if (e > ay) {
        e -= ay;
        x += sx;
      }
      if (x != spanX) {
        flush(y - sy);
        first = y;
        spanX = x;
      }
      y += sy;
    }
    flush(y - sy);
  }
}

void setPlotColour(int colour) {
  if (recorder != nullptr) [[unlikely]]
    recorder->addColour(colour);
  fb().setColor(colour);
}

void setPlotLineStyle(PlotLineStyle style, uint16_t pattern) {
  if (recorder != nullptr) [[unlikely]]
    recorder->addLineStyle(static_cast<int>(style), pattern);
  switch (style) {
    case PlotLineStyle::kSolid:
      fb().setLineStyle(LineStyle::kSolid);
      break;
    case PlotLineStyle::kDotted:
      fb().setLineStyle(LineStyle::kDotted);
      break;
    case PlotLineStyle::kPattern:
      fb().setLineStyle(LineStyle::kUser, pattern);
      break;
  }
}

int plotMaxColour() {
  return fb().maxColor();
}

void drawPlotCircle(int32_t cx, int32_t cy, int32_t radius) {
  if (radius < 0 || !outlineMeetsScreen(cx, cy, radius)) return;
  if (rasterisable(cx, cy, radius)) {
    fb().circle(cx, cy, radius);
    return;
  }
  chordArc(cx, cy, radius, 0.0, 360.0);
}

void drawPlotArc(int32_t cx, int32_t cy, int32_t start, int32_t end, int32_t radius) {
  if (radius < 0 || !outlineMeetsScreen(cx, cy, radius)) return;
  if (rasterisable(cx, cy, radius)) {
    fb().arc(cx, cy, start, end, radius);
    return;
  }
  // The framebuffer's reading of the angles: an end below the start goes on round.
  double from = start, to = end;
  if (to < from) to += 360.0 * std::ceil((from - to) / 360.0);
  if (to - from > 360.0) to = from + 360.0;
  chordArc(cx, cy, radius, from, to);
}

void drawPlotPixel(int32_t x, int32_t y) {
  fb().putPixel(x, y, fb().color());
}

void drawClippedLine(double x1, double y1, double x2, double y2) {
  clippedLine(x1, y1, x2, y2);
}

void drawPlotLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  clippedLine(x1, y1, x2, y2);
}

void drawPlotText(int32_t x, int32_t y, const char* text, std::size_t length, int quarterTurns,
                  int scale) {
  if (length == 0 || scale < 1 || scale > kLargestTextScale) return;
  // Along the baseline (a) and up from it (u), in screen pixels (y grows down).
  static const int kAlong[4][2] = {{1, 0}, {0, -1}, {-1, 0}, {0, 1}};
  const int q = ((quarterTurns % 4) + 4) % 4;
  const int ax = kAlong[q][0], ay = kAlong[q][1], ux = ay, uy = -ax;
  const int64_t m = scale;
  const int64_t along = static_cast<int64_t>(length) * 8 * m, across = 8 * m;
  if (!meetsScreen(x, y, x + ax * along + ux * across, y + ay * along + uy * across)) return;
  Framebuffer& f = fb();
  const int savedFill = f.fillColor();
  f.setFillColor(f.color());
  // The pixels of an offset range [o, o + len) from `base` in direction d.
  auto span = [](int64_t base, int d, int64_t o, int64_t len, int64_t& lo, int64_t& hi) {
    if (d > 0) {
      lo = base + o;
      hi = base + o + len - 1;
    } else {
      lo = base - o - len + 1;
      hi = base - o;
    }
  };
  for (std::size_t k = 0; k < length; ++k) {
    const uint8_t* glyph = kFont8x8[static_cast<uint8_t>(text[k])];
    for (int r = 0; r < 8; ++r) {
      const uint8_t bits = glyph[r];
      for (int c = 0; c < 8;) {
        if (!(bits & (0x80 >> c))) {
          ++c;
          continue;
        }
        int run = 1;
        while (c + run < 8 && (bits & (0x80 >> (c + run)))) ++run;
        // The run's square of font pixels: along from its column, up from its row.
        const int64_t s0 = static_cast<int64_t>(k) * 8 * m + c * m, sLen = run * m;
        const int64_t t0 = (7 - r) * m, tLen = m;
        int64_t x1, x2, y1, y2;
        if (ax != 0) {
          span(x, ax, s0, sLen, x1, x2);
          span(y, uy, t0, tLen, y1, y2);
        } else {
          span(y, ay, s0, sLen, y1, y2);
          span(x, ux, t0, tLen, x1, x2);
        }
        if (meetsScreen(x1, y1, x2, y2))
          f.bar(static_cast<int>(std::clamp<int64_t>(x1, -1, f.maxX() + 1)),
                static_cast<int>(std::clamp<int64_t>(y1, -1, f.maxY() + 1)),
                static_cast<int>(std::clamp<int64_t>(x2, -1, f.maxX() + 1)),
                static_cast<int>(std::clamp<int64_t>(y2, -1, f.maxY() + 1)));
        c += run;
      }
    }
  }
  f.setFillColor(savedFill);
}

}  // namespace kestrova
