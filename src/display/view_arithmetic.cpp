#include "display/view_arithmetic.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/textwin/key_reader.h"
#include "plotlang/plot_reader.h"

namespace kestrova {

namespace {

constexpr int kKeyPlus = '+';
constexpr int kKeyMinus = '-';
constexpr int kKeyStar = '*';

int32_t trunc32(double v) {
  return truncToInt32(v);
}

}  // namespace

KeyEffect applyViewKey(int key, const ScreenExtent& screen, View& view) {
  // The half-screen steps count pixels, so they use the screen's size (one
  // more than its highest coordinate). The corners use the mapping's own
  // extent (the page spans W x A by H' x A pixels), so that a corner stays
  // on the screen however deep the zoom.
  const double w1 = static_cast<double>(screen.width) + 1.0;
  const double h1 = static_cast<double>(screen.height) + 1.0;
  const double w = screen.width, h = screen.height;
  View& v = view;
  switch (key) {
    case kKeyUp:
      v.panY = trunc32(v.panY + h1 * 0.5);
      return KeyEffect::kNewView;
    case kKeyDown:
      v.panY = trunc32(v.panY - h1 * 0.5);
      return KeyEffect::kNewView;
    case kKeyLeft:
      v.panX = trunc32(v.panX + w1 * 0.5);
      return KeyEffect::kNewView;
    case kKeyRight:
      v.panX = trunc32(v.panX - w1 * 0.5);
      return KeyEffect::kNewView;
    case kKeyPlus:
      v.panX = trunc32(w1 * 0.5 * v.zoom + v.panX);
      v.panY = trunc32(h1 * 0.5 * v.zoom + v.panY);
      v.zoom = 2.0 * v.zoom;
      return KeyEffect::kNewView;
    case kKeyMinus:
      v.panX = trunc32(v.panX - w1 * 0.25 * v.zoom);
      v.panY = trunc32(v.panY - h1 * 0.25 * v.zoom);
      v.zoom = 0.5 * v.zoom;
      return KeyEffect::kNewView;
    case kKeyHome:
      v.panX = 0;
      v.panY = 0;
      return KeyEffect::kNewView;
    case kKeyEnd:
      v.panX = 0;
      v.panY = trunc32(h * (v.zoom - 1.0));
      return KeyEffect::kNewView;
    case kKeyPgUp:
      v.panX = trunc32(w * (v.zoom - 1.0));
      v.panY = 0;
      return KeyEffect::kNewView;
    case kKeyPgDn:
      v.panX = trunc32(w * (v.zoom - 1.0));
      v.panY = trunc32(h * (v.zoom - 1.0));
      return KeyEffect::kNewView;
    case kKeyIns:
      v.panX = trunc32(w * (v.zoom - 1.0) * 0.5);
      v.panY = trunc32(h * (v.zoom - 1.0) * 0.5);
      return KeyEffect::kNewView;
    case kKeyDel:
      v = View{};
      return KeyEffect::kNewView;
    case kKeyBackspace:
      return KeyEffect::kSavedView;
    case kKeyF1:
    case kKeyEsc:
    case 'F':
    case 'f':
    case 'U':
    case 'u':
    case kKeyStar:
    case 'P':
    case 'p':
    case 'D':
    case 'd':
    case 'O':  // the optimised pen-up travel
    case 'o':
      return KeyEffect::kNoViewChange;
    default:
      return KeyEffect::kLeave;
  }
}

View zoomWindowView(const View& view, const ScreenExtent& screen, int16_t x1, int16_t y1,
                    int16_t x2, int16_t y2) {
  // The differences are taken in 16 bits, as the mouse coordinates are.
  const auto dx = static_cast<int16_t>(std::abs(static_cast<int16_t>(x1 - x2)));
  const auto dy = static_cast<int16_t>(std::abs(static_cast<int16_t>(y1 - y2)));
  if (dx == 0 || dy == 0) return view;  // no window to zoom into
  const double fx = static_cast<double>(screen.width) / dx;
  const double fy = static_cast<double>(screen.height) / dy;
  View v = view;
  v.zoom = std::min(fx, fy) * view.zoom;
  v.panX = trunc32(static_cast<double>(std::min(x1, x2)) + view.panX);
  v.panY = trunc32(static_cast<double>(std::min(y1, y2)) + view.panY);
  v.panX = trunc32(v.panX * v.zoom / view.zoom);
  v.panY = trunc32(v.panY * v.zoom / view.zoom);
  return v;
}

View panView(const View& view, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  View v = view;
  v.panX = trunc32(static_cast<double>(view.panX) - (x2 - x1));
  v.panY = trunc32(static_cast<double>(view.panY) - (y2 - y1));
  return v;
}

View fitView(const ViewBox& box, const ScreenExtent& screen) {
  const double w = box.maxX - box.minX, h = box.maxY - box.minY;
  const double usableW = screen.width * (1.0 - 2.0 * kFitMargin);
  const double usableH = screen.height * (1.0 - 2.0 * kFitMargin);
  constexpr double kTiny = 1e-9;
  double zoom = 1.0;
  if (w > kTiny && h > kTiny) {
    zoom = std::min(usableW / w, usableH / h);
  } else if (w > kTiny) {
    zoom = usableW / w;
  } else if (h > kTiny) {
    zoom = usableH / h;
  }
  // Every coordinate of the box within 2^30 pixels at the zoom: well inside
  // what the screen mapping takes.
  const double reach = std::max({std::abs(box.minX), std::abs(box.maxX), std::abs(box.minY),
                                 std::abs(box.maxY), 1.0});
  zoom = std::min(zoom, 1073741824.0 / reach);
  View v;
  v.zoom = zoom;
  const double cx = (box.minX + box.maxX) * 0.5 * zoom, cy = (box.minY + box.maxY) * 0.5 * zoom;
  v.panX = trunc32(std::round(cx - screen.width * 0.5));
  v.panY = trunc32(std::round(cy - screen.height * 0.5));
  return v;
}

View zoomAboutPoint(const View& view, double factor, int x, int y) {
  // The point's place before the pan scales with the zoom; the pan keeps it
  // under (x, y).
  View v = view;
  v.zoom = view.zoom * factor;
  v.panX = trunc32(std::round((static_cast<double>(x) + view.panX) * factor - x));
  v.panY = trunc32(std::round((static_cast<double>(y) + view.panY) * factor - y));
  return v;
}

}  // namespace kestrova
