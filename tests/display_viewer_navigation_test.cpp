// The viewer's ways of finding a drawing, driven through the headless
// presenter: the whole drawing fitted (F), the page's outline and the note
// about a drawing beyond the page, the wheel, dragging, the corner keys deep
// in, and "Maximum Zoom Exceeded." in place.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <string>

#include "core/settings_record.h"
#include "display/graphics_startup.h"
#include "display/view_arithmetic.h"
#include "display/view_guides.h"
#include "display/viewer.h"
#include "display_test_support.h"
#include "platform/graphics/headless_presenter.h"
#include "platform/textwin/key_reader.h"
#include "plotlang/interpreter_state.h"
#include "test_support.h"

namespace kestrova {
namespace {

// The box of the pixels of one colour in the last picture shown.
struct PixelBox {
  int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1;
  int count = 0;
};
PixelBox boxOfColour(int colour, const HeadlessFrame& f = headlessLastFrame()) {
  PixelBox b;
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x)
      if (f.at(x, y) == colour) {
        b.minX = std::min(b.minX, x);
        b.maxX = std::max(b.maxX, x);
        b.minY = std::min(b.minY, y);
        b.maxY = std::max(b.maxY, y);
        ++b.count;
      }
  return b;
}

constexpr int kPen1 = 12;  // pen 1's colour as built
// A frame wholly left of and below the page, as a drawing made in a rotated
// system with its origin elsewhere comes out.
constexpr const char* kOutside = "IN;SP1;PU-5954,-3000;PD-27,-3000,-27,-500,-5954,-500,-5954,-3000;";

class ViewerNavigationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir.path.empty());
    setenv("KESTROVA_GRAPHICS", "headless", 1);
    clearGraphicsScript();
  }
  void TearDown() override {
    clearGraphicsScript();
    unsetenv("KESTROVA_GRAPHICS");
  }
  void usePlot(const std::string& text) {
    test::writeWholeFile(dir.file("plot.plt"), text);
    selectedPlot = dir.file("plot");
    defaultDirectory = dir.path + "/";
  }
  View currentView() const { return View{interpreter.panX, interpreter.panY, interpreter.zoom}; }

  test::TempDir dir{"kestrova-navigation"};
  test::DisplaySettings display;
};

TEST_F(ViewerNavigationTest, FitShowsAWholeDrawingOutsideThePage) {
  usePlot(kOutside);
  // The initial view shows nothing of it, and says so.
  scriptGraphicsKeys({kKeyEnter});
  EXPECT_EQ(displayPlotFile(), 1);
  EXPECT_EQ(boxOfColour(kPen1).count, 0);
  EXPECT_GT(boxOfColour(settings.boldTextColor).count, 100);  // the note
  EXPECT_EQ(beyondPageNote(), "the drawing extends beyond the HP7475 A page \u2014 F shows all of it");

  clearGraphicsScript();
  scriptGraphicsKeys({'F', kKeyEnter});
  EXPECT_EQ(displayPlotFile(), 1);
  const PixelBox b = boxOfColour(kPen1);
  ASSERT_GT(b.count, 0);
  // The frame fills the screen but for the margin along its longer side
  // (relative to the screen), and is centred both ways; within a pixel.
  const double w = b.maxX - b.minX, h = b.maxY - b.minY;
  const double usableW = 639 * (1 - 2 * kFitMargin), usableH = 479 * (1 - 2 * kFitMargin);
  const bool wide = w / usableW > h / usableH;
  EXPECT_NEAR(wide ? w : h, wide ? usableW : usableH, 1.0);
  EXPECT_NEAR((b.minX + b.maxX) / 2.0, 639 / 2.0, 1.0);
  EXPECT_NEAR((b.minY + b.maxY) / 2.0, 479 / 2.0, 1.0);
  // The page's outline is on the screen, to the right of the drawing and above it.
  const PixelBox page = boxOfColour(guideColour());
  ASSERT_GT(page.count, 0);
  EXPECT_GT(page.maxX, b.maxX);
  EXPECT_LT(page.minY, b.minY);
  // The note went with the first view.
  EXPECT_EQ(boxOfColour(settings.boldTextColor).count, 0);
}

TEST_F(ViewerNavigationTest, ADrawingOnThePageNeedsNoNoteAndNoOutline) {
  usePlot("IN;SP1;PU1000,1000;PD3000,1000,3000,2000;");
  scriptGraphicsKeys({kKeyEnter});
  EXPECT_EQ(displayPlotFile(), 1);
  EXPECT_EQ(boxOfColour(settings.boldTextColor).count, 0);
  EXPECT_EQ(boxOfColour(guideColour()).count, 0);

  // Fitted, it is zoomed in and the screen lies within the page: still no
  // outline. Zoomed out, the outline shows the page.
  for (bool fit : {true, false}) {
    clearGraphicsScript();
    if (fit) {
      scriptGraphicsKeys({'f', kKeyEnter});
    } else {
      scriptGraphicsKeys({'-', kKeyEnter});
    }
    EXPECT_EQ(displayPlotFile(), 1);
    EXPECT_EQ(boxOfColour(guideColour()).count > 0, !fit) << fit;
    if (fit) {
      EXPECT_GT(interpreter.zoom, 2.0);
    }
  }
}

// A small cross in the middle of the page: where it is on the screen tells
// where the view put that point of the plot.
constexpr const char* kCross = "IN;SP1;PU5000,3960;PD5000,4040;PU4960,4000;PD5040,4000;";
Point crossCentre() {
  const PixelBox b = boxOfColour(kPen1);
  return Point{(b.minX + b.maxX) / 2, (b.minY + b.maxY) / 2};
}

TEST_F(ViewerNavigationTest, TheWheelZoomsAboutThePointUnderThePointer) {
  usePlot(kCross);
  scriptGraphicsKeys({kKeyEnter});
  EXPECT_EQ(displayPlotFile(), 1);
  // Where the cross's centre (5000, 4000) is in the initial view, to the
  // fraction of a pixel, and on the screen.
  const double cx = 5000.0 * 639 / 10720, cy = 479 - 4000.0 * 479 / 8168;
  const Point at = crossCentre();
  EXPECT_NEAR(at.x, cx, 1.5);
  EXPECT_NEAR(at.y, cy, 1.5);
  // The pointer a little off the cross: the cross moves away from it as the
  // view grows, and comes back as it shrinks.
  const Point pointer{at.x - 30, at.y + 20};
  struct Case {
    std::initializer_list<int> steps;
    double zoom;
  };
  for (const Case& c : {Case{{1}, 2.0}, Case{{1, 1, 1}, 8.0}, Case{{3}, 8.0}, Case{{2, -1}, 2.0},
                        Case{{-1}, 0.5}}) {
    clearGraphicsScript();
    for (int step : c.steps) scriptGraphicsWheel(pointer.x, pointer.y, step);
    scriptGraphicsKeys({kKeyEnter});
    EXPECT_EQ(displayPlotFile(), 1);
    EXPECT_DOUBLE_EQ(interpreter.zoom, c.zoom);
    const Point now = crossCentre();
    EXPECT_NEAR(now.x, pointer.x + (cx - pointer.x) * c.zoom, 1.5) << c.zoom;
    EXPECT_NEAR(now.y, pointer.y + (cy - pointer.y) * c.zoom, 1.5) << c.zoom;
  }
  // BackSpace goes back from a wheel step like from a key.
  clearGraphicsScript();
  scriptGraphicsWheel(pointer.x, pointer.y, 1);
  scriptGraphicsKeys({kKeyBackspace, kKeyEnter});
  EXPECT_EQ(displayPlotFile(), 1);
  EXPECT_EQ(currentView(), View{});
}

TEST_F(ViewerNavigationTest, DraggingWithTheRightOrMiddleButtonPans) {
  usePlot(kCross);
  scriptGraphicsKeys({kKeyEnter});
  EXPECT_EQ(displayPlotFile(), 1);
  const Point at = crossCentre();
  struct Case {
    MouseButton button;
    Point to;
  };
  // A purely sideways drag pans too (a click-then-click pan that way does nothing).
  for (const Case& c : {Case{MouseButton::kRight, {300, 160}}, Case{MouseButton::kMiddle, {40, 100}}}) {
    clearGraphicsScript();
    scriptGraphicsPress(100, 100, c.button);
    scriptGraphicsMove(150, 120);
    scriptGraphicsMove(c.to.x, c.to.y);
    scriptGraphicsRelease(c.to.x, c.to.y, c.button);
    scriptGraphicsKeys({kKeyEnter});
    EXPECT_EQ(displayPlotFile(), 1);
    EXPECT_EQ(currentView(), (View{100 - c.to.x, 100 - c.to.y, 1.0}));
    const Point now = crossCentre();
    EXPECT_EQ(now.x, at.x + c.to.x - 100);
    EXPECT_EQ(now.y, at.y + c.to.y - 100);
    EXPECT_EQ(graphicsScriptLength(), 0u);
  }
  // A click (press and release in place) still starts the pan that the next
  // press ends.
  clearGraphicsScript();
  scriptGraphicsClick(100, 100, MouseButton::kRight);
  scriptGraphicsMove(200, 200);
  scriptGraphicsClick(250, 180, MouseButton::kRight);
  scriptGraphicsKeys({kKeyEnter});
  EXPECT_EQ(displayPlotFile(), 1);
  EXPECT_EQ(currentView(), (View{-150, -80, 1.0}));
}

// The view is drawn again as the pointer moves, before the button comes up:
// what the drag brings onto the screen is there at once, not a blank until
// the release.
TEST_F(ViewerNavigationTest, ADragDrawsWhatItBringsOnToTheScreenAsItGoes) {
  // A cross beside the page, just left of the screen (its centre at x -32),
  // as high as the one in the middle.
  usePlot(std::string(kCross) + "PU-540,3960;PD-540,4040;PU-580,4000;PD-500,4000;");
  scriptGraphicsKeys({kKeyEnter});
  EXPECT_EQ(displayPlotFile(), 1);
  const Point middle = crossCentre();
  const double leftX = -540.0 * 639 / 10720;
  for (MouseButton button : {MouseButton::kRight, MouseButton::kMiddle}) {
    clearGraphicsScript();
    keepHeadlessFrames();
    scriptGraphicsPress(100, 100, button);
    scriptGraphicsMove(150, 120);
    scriptGraphicsMove(300, 160);
    scriptGraphicsRelease(300, 160, button);
    scriptGraphicsKeys({kKeyEnter});
    EXPECT_EQ(displayPlotFile(), 1);
    EXPECT_EQ(currentView(), (View{-200, -60, 1.0}));
    // Among the pictures shown: the view 50 pixels right and 20 down, with
    // the cross from beside the page drawn in the strip the drag uncovered.
    bool seen = false;
    for (const HeadlessFrame& f : headlessFramesKept()) {
      HeadlessFrame strip = f;
      for (int y = 0; y < strip.height; ++y)
        for (int x = 50; x < strip.width; ++x)
          strip.pixels[static_cast<std::size_t>(y) * strip.width + x] = 0;
      const PixelBox left = boxOfColour(kPen1, strip);
      if (left.count == 0) continue;
      seen = true;
      EXPECT_NEAR((left.minX + left.maxX) / 2.0, leftX + 50, 1.5);
      EXPECT_EQ((left.minY + left.maxY) / 2, middle.y + 20);
    }
    EXPECT_TRUE(seen) << "the uncovered strip drawn during the drag";
  }
}

TEST_F(ViewerNavigationTest, CornerKeysShowTheirCornerAtZoom1024) {
  // A box 4 plotter units square in each corner of the page (the plotting
  // range 0..10720 by 0..8168), a point of pen 1 each.
  usePlot("IN;SP1;PU0,0;PD4,0,4,4,0,4,0,0;PU10716,0;PD10720,0,10720,4,10716,4,10716,0;"
          "PU0,8164;PD4,8164,4,8168,0,8168,0,8164;PU10716,8164;PD10720,8164,10720,8168,10716,8168,"
          "10716,8164;PU5358,4082;PD5362,4082,5362,4086,5358,4086,5358,4082;");
  struct Case {
    const char* name;
    int key;
    int cornerX, cornerY;  // the screen corner the page's corner comes to
  };
  const Case cases[] = {
      {"End", kKeyEnd, 0, 479},
      {"PgUp", kKeyPgUp, 639, 0},
      {"PgDn", kKeyPgDn, 639, 479},
      {"Home", kKeyHome, 0, 0},
  };
  for (const Case& c : cases) {
    clearGraphicsScript();
    for (int i = 0; i < 10; ++i) scriptGraphicsKeys({'+'});
    scriptGraphicsKeys({c.key, kKeyEnter});
    EXPECT_EQ(displayPlotFile(), 1);
    EXPECT_DOUBLE_EQ(interpreter.zoom, 1024.0);
    // The corner's box is on the screen and reaches the screen's corner.
    const PixelBox b = boxOfColour(kPen1);
    ASSERT_GT(b.count, 0) << c.name;
    EXPECT_NEAR(c.cornerX == 0 ? b.minX : b.maxX, c.cornerX, 1) << c.name;
    EXPECT_NEAR(c.cornerY == 0 ? b.minY : b.maxY, c.cornerY, 1) << c.name;
  }
  // Ins centres the page: the middle box (about 244 pixels across, around
  // the page's middle) around the middle of the screen.
  clearGraphicsScript();
  for (int i = 0; i < 10; ++i) scriptGraphicsKeys({'+'});
  scriptGraphicsKeys({kKeyIns, kKeyEnter});
  EXPECT_EQ(displayPlotFile(), 1);
  const PixelBox b = boxOfColour(kPen1);
  ASSERT_GT(b.count, 0);
  EXPECT_NEAR((b.minX + b.maxX) / 2.0, 319.5, 2);
  EXPECT_NEAR((b.minY + b.maxY) / 2.0, 239.5, 2);
}

TEST_F(ViewerNavigationTest, UShowsThePenUpTravelDottedAndDim) {
  // Two strokes; the pen travels from the origin to the first and from the
  // first's end to the second's start.
  usePlot("IN;SP1;PU1000,1000;PD2000,1000;PU5000,5000;PD6000,5000;");
  // A point of the second move, (3500, 3000), in the initial view.
  const int midX = static_cast<int>(3500.0 * 639 / 10720), midY = static_cast<int>(479 - 3000.0 * 479 / 8168);
  auto travelNear = [&] {
    int n = 0;
    const HeadlessFrame& f = headlessLastFrame();
    for (int y = midY - 3; y <= midY + 3; ++y)
      for (int x = midX - 3; x <= midX + 3; ++x) n += f.at(x, y) == guideColour();
    return n;
  };
  struct Case {
    std::initializer_list<int> keys;
    bool shown;
  };
  for (const Case& c : {Case{{kKeyEnter}, false}, Case{{'U', kKeyEnter}, true},
                        Case{{'u', kKeyLeft, kKeyRight, kKeyEnter}, true},  // kept over pans
                        Case{{'U', 'U', kKeyEnter}, false}}) {
    clearGraphicsScript();
    scriptGraphicsKeys(c.keys);
    EXPECT_EQ(displayPlotFile(), 1);
    EXPECT_EQ(travelNear() > 0, c.shown) << c.keys.size();
  }
  // Dotted: along the whole second move about half of its pixels are set.
  clearGraphicsScript();
  scriptGraphicsKeys({'U', kKeyEnter});
  EXPECT_EQ(displayPlotFile(), 1);
  const PixelBox travel = boxOfColour(guideColour());
  ASSERT_GT(travel.count, 0);
  const int length = std::max(travel.maxX - travel.minX, travel.maxY - travel.minY);
  EXPECT_GT(travel.count, length / 3);
  EXPECT_LT(travel.count, length);
  EXPECT_EQ(boxOfColour(kPen1).count > 0, true);  // the strokes are still there
}

}  // namespace
}  // namespace kestrova
