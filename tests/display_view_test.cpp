// The viewer's arithmetic: every view key, the mouse zoom window and the pan,
// on the 640x480 screen (W = 639, H' = 479) unless a case says otherwise.
#include <gtest/gtest.h>

#include <string>

#include "display/view_arithmetic.h"
#include "platform/textwin/key_reader.h"

namespace kestrova {
namespace {

struct KeyCase {
  const char* name;
  View from;
  int key;
  View to;
};

TEST(ViewArithmeticTest, KeysMoveTheViewExactly) {
  const ScreenExtent vga{639, 479};
  const KeyCase cases[] = {
      {"up pans half a screen", {0, 0, 1.0}, kKeyUp, {0, 240, 1.0}},
      {"down", {0, 0, 1.0}, kKeyDown, {0, -240, 1.0}},
      {"left", {0, 0, 1.0}, kKeyLeft, {320, 0, 1.0}},
      {"right", {10, 0, 1.0}, kKeyRight, {-310, 0, 1.0}},
      {"plus from the initial view", {0, 0, 1.0}, '+', {320, 240, 2.0}},
      {"minus back", {320, 240, 2.0}, '-', {0, 0, 1.0}},
      {"plus after a pan keeps the initial centre", {-320, 0, 1.0}, '+', {0, 240, 2.0}},
      {"home", {77, 99, 4.0}, kKeyHome, {0, 0, 4.0}},
      // The corners take the mapping's extent, W = 639 and H' = 479, times A - 1.
      {"end at zoom 4", {5, 5, 4.0}, kKeyEnd, {0, 1437, 4.0}},
      {"pgup at zoom 4", {5, 5, 4.0}, kKeyPgUp, {1917, 0, 4.0}},
      {"pgdn at zoom 4", {5, 5, 4.0}, kKeyPgDn, {1917, 1437, 4.0}},
      {"ins at zoom 1", {33, 44, 1.0}, kKeyIns, {0, 0, 1.0}},
      {"ins at zoom 4", {0, 0, 4.0}, kKeyIns, {958, 718, 4.0}},
      {"del", {960, 720, 4.0}, kKeyDel, {0, 0, 1.0}},
      {"minus truncates toward zero", {-1, -1, 0.5}, '-', {-81, -61, 0.25}},
  };
  for (const KeyCase& c : cases) {
    View v = c.from;
    EXPECT_EQ(applyViewKey(c.key, vga, v), KeyEffect::kNewView) << c.name;
    EXPECT_EQ(v, c.to) << c.name << ": got " << v.panX << "," << v.panY << " A=" << v.zoom;
  }
}

TEST(ViewArithmeticTest, KeysThatDoNotMoveTheView) {
  const ScreenExtent vga;
  const View start{12, 34, 2.0};
  for (int key : {kKeyF1, kKeyEsc, static_cast<int>('*'), static_cast<int>('P'),
                  static_cast<int>('p'), static_cast<int>('D'), static_cast<int>('d')}) {
    View v = start;
    EXPECT_EQ(applyViewKey(key, vga, v), KeyEffect::kNoViewChange) << key;
    EXPECT_EQ(v, start) << key;
  }
  View v = start;
  EXPECT_EQ(applyViewKey(kKeyBackspace, vga, v), KeyEffect::kSavedView);
  for (int key : {kKeyEnter, static_cast<int>('x'), static_cast<int>(' '), -60}) {
    v = start;
    EXPECT_EQ(applyViewKey(key, vga, v), KeyEffect::kLeave) << key;
    EXPECT_EQ(v, start) << key;
  }
}

TEST(ViewArithmeticTest, ZoomWindowFillsTheScreenWithItsLongerSide) {
  const ScreenExtent vga{639, 479};
  const View v = zoomWindowView(View{}, vga, 100, 100, 420, 340);
  EXPECT_DOUBLE_EQ(v.zoom, 479.0 / 240.0);  // 1.99583..., the height decides
  EXPECT_EQ(v.panX, 199);
  EXPECT_EQ(v.panY, 199);
  // Dragged the other way round, the same window.
  EXPECT_EQ(zoomWindowView(View{}, vga, 420, 340, 100, 100), v);
  // From a zoomed, panned view the pan scales with the zoom step.
  const View z = zoomWindowView(View{320, 240, 2.0}, vga, 0, 0, 319, 239);
  EXPECT_DOUBLE_EQ(z.zoom, 2.0 * (639.0 / 319.0));
  EXPECT_EQ(z.panX, static_cast<int32_t>(320 * z.zoom / 2.0));
  EXPECT_EQ(z.panY, static_cast<int32_t>(240 * z.zoom / 2.0));
  // A window without height leaves the view alone.
  EXPECT_EQ(zoomWindowView(View{1, 2, 3.0}, vga, 100, 100, 300, 100), (View{1, 2, 3.0}));
}

TEST(ViewArithmeticTest, PanMovesTheAnchorPointToTheEnd) {
  EXPECT_EQ(panView(View{0, 0, 1.0}, 100, 100, 300, 150), (View{-200, -50, 1.0}));
  EXPECT_EQ(panView(View{50, 60, 2.0}, 300, 150, 100, 100), (View{250, 110, 2.0}));
}

}  // namespace
}  // namespace kestrova
