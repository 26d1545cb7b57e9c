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
PixelBox boxOfColour(int colour) {
  const HeadlessFrame& f = headlessLastFrame();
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

}  // namespace
}  // namespace kestrova
