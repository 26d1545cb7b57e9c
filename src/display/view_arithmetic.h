// The viewer's views: the zoom factor and pan offset that say which part of a
// plot the screen shows, and how each viewer key and each mouse drag moves
// them. Pure arithmetic, so that every move can be checked without a screen.
#pragma once

#include <cstdint>

namespace kestrova {

struct View {
  int32_t panX = 0, panY = 0;  // zoomed screen pixels subtracted after mapping
  double zoom = 1.0;
  bool operator==(const View&) const = default;
};

// The screen the arithmetic works on: its highest x and y (W and H').
struct ScreenExtent {
  int32_t width = 639, height = 479;
};

// What a viewer key does to the view.
enum class KeyEffect {
  kNewView,       // the key moves the view: `view` holds the new one
  kSavedView,     // BackSpace: the saved view comes back
  kNoViewChange,  // a key the viewer handles itself (F1, Esc, *, P, D, F, U)
  kLeave,         // any other key: leave the viewer
};

// Applies a viewer key (DOS key code) to `view`. Arrows pan by half a
// screen, "+" and "-" zoom by two about the initial view's centre, Home, End,
// PgUp, PgDn and Ins go to the corners and the centre, Del to the initial view.
KeyEffect applyViewKey(int key, const ScreenExtent& screen, View& view);

// The mouse zoom window from (x1, y1) to (x2, y2) on the screen, taken from
// `view`: its upper left corner becomes the screen's and it grows until its
// longer side (relative to the screen) fills the screen. The corners must
// differ in x and in y.
View zoomWindowView(const View& view, const ScreenExtent& screen, int16_t x1, int16_t y1,
                    int16_t x2, int16_t y2);

// The right-button pan: the drawing point under (x1, y1) moves to (x2, y2).
View panView(const View& view, int16_t x1, int16_t y1, int16_t x2, int16_t y2);

// A box in the pixels of the initial view before the pan (x to the right, y
// downward): where a drawing lies at zoom 1.
struct ViewBox {
  double minX = 0.0, minY = 0.0, maxX = 0.0, maxY = 0.0;
};

// The margin a fitted view leaves on each side, as a share of the screen.
constexpr double kFitMargin = 0.025;

// The view that shows all of `box`, centred, its longer side (relative to the
// screen) filling the screen but for the margin. A box without width or
// height is fitted by the other side; a point is centred at zoom 1. The zoom
// stays where the box's coordinates still fit the screen mapping.
View fitView(const ViewBox& box, const ScreenExtent& screen);

// The wheel: zooms by `factor` about the screen point (x, y), which stays
// where it is.
View zoomAboutPoint(const View& view, double factor, int x, int y);

}  // namespace kestrova
