#include "display/view_arithmetic.h"

#include <algorithm>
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
  // The half-screen steps and the corners count pixels, so they use the
  // screen's size (one more than its highest coordinate).
  const double w1 = static_cast<double>(screen.width) + 1.0;
  const double h1 = static_cast<double>(screen.height) + 1.0;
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
      v.panY = trunc32(h1 * (v.zoom - 1.0));
      return KeyEffect::kNewView;
    case kKeyPgUp:
      v.panX = trunc32(w1 * (v.zoom - 1.0));
      v.panY = 0;
      return KeyEffect::kNewView;
    case kKeyPgDn:
      v.panX = trunc32(w1 * (v.zoom - 1.0));
      v.panY = trunc32(h1 * (v.zoom - 1.0));
      return KeyEffect::kNewView;
    case kKeyIns:
      v.panX = trunc32(w1 * (v.zoom - 1.0) * 0.5);
      v.panY = trunc32(h1 * (v.zoom - 1.0) * 0.5);
      return KeyEffect::kNewView;
    case kKeyDel:
      v = View{};
      return KeyEffect::kNewView;
    case kKeyBackspace:
      return KeyEffect::kSavedView;
    case kKeyF1:
    case kKeyEsc:
    case kKeyStar:
    case 'P':
    case 'p':
    case 'D':
    case 'd':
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

}  // namespace kestrova
