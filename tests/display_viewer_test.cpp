// The viewer driven through the headless presenter with scripted keys and
// mouse: the views it leaves behind, "Maximum Zoom Exceeded." recovery, errors
// in a drawing, and the rubber band and help overlay on the screen.
#include "display/viewer.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include <string>

#include "core/error_report.h"
#include "core/settings_record.h"
#include "display/graphics_startup.h"
#include "display/help_overlay.h"
#include "display/rubber_band.h"
#include "display/view_arithmetic.h"
#include "display_test_support.h"
#include "display/view_guides.h"
#include "platform/graphics/headless_presenter.h"
#include "platform/textwin/key_reader.h"
#include "platform/textwin/text_screen.h"
#include "platform/textwin/text_window.h"
#include "plotlang/interpreter_state.h"
#include "plotlang/dialect_table.h"
#include "test_support.h"

namespace kestrova {
namespace {

class ViewerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir.path.empty());
    setenv("KESTROVA_GRAPHICS", "headless", 1);
    startHeadlessScreen();
    clearGraphicsScript();
    usePlot("house", test::readWholeFile(std::string(KESTROVA_SOURCE_DIR) +
                                         "/data/samples/house.plt"));
  }
  void TearDown() override {
    clearGraphicsScript();
    unsetenv("KESTROVA_GRAPHICS");
  }
  void usePlot(const std::string& name, const std::string& text) {
    test::writeWholeFile(dir.file(name + ".plt"), text);
    const std::string plot = dir.file(name);
    selectedPlot = plot;
    defaultDirectory = dir.path + "/";
  }
  View currentView() const { return View{interpreter.panX, interpreter.panY, interpreter.zoom}; }

  test::TempDir dir{"kestrova-viewer"};
  test::DisplaySettings display;
};

TEST_F(ViewerTest, KeysChangeTheViewAndReturnLeaves) {
  struct Case {
    const char* name;
    std::initializer_list<int> keys;
    View after;
  };
  const Case cases[] = {
      {"plus", {'+', kKeyEnter}, {320, 240, 2.0}},
      {"plus then minus", {'+', '-', kKeyEnter}, {0, 0, 1.0}},
      {"plus, right, BackSpace twice", {'+', kKeyRight, kKeyBackspace, kKeyBackspace, kKeyEnter},
       {320, 240, 2.0}},
      {"Esc is ignored, F1 shows help and goes on", {'+', kKeyEsc, kKeyF1, 'x', kKeyEnter},
       {320, 240, 2.0}},
      {"end at zoom 4", {'+', '+', kKeyEnd, kKeyEnter}, {0, 1437, 4.0}},
      {"ins at zoom 1", {kKeyLeft, kKeyIns, kKeyEnter}, {0, 0, 1.0}},
      {"del", {'+', '+', kKeyPgDn, kKeyDel, kKeyEnter}, {0, 0, 1.0}},
  };
  for (const Case& c : cases) {
    clearGraphicsScript();
    scriptGraphicsKeys(c.keys);
    EXPECT_EQ(displayPlotFile(), 1) << c.name;
    EXPECT_EQ(currentView(), c.after) << c.name << ": " << currentView().panX << "," << currentView().panY << " A="
                               << currentView().zoom;
    EXPECT_EQ(graphicsScriptLength(), 0u) << c.name;
    EXPECT_FALSE(graphicsActive()) << c.name;
    EXPECT_EQ(graphicsPresenter(), nullptr) << c.name;
  }
  EXPECT_TRUE(display.errors.messages.empty());
}

TEST_F(ViewerTest, MouseZoomWindowAndPan) {
  // Press at one corner, move, press at the other.
  scriptGraphicsClick(100, 100);
  scriptGraphicsMove(250, 200);
  scriptGraphicsMove(420, 340);
  scriptGraphicsClick(420, 340);
  scriptGraphicsKeys({kKeyEnter});
  EXPECT_EQ(displayPlotFile(), 1);
  EXPECT_DOUBLE_EQ(interpreter.zoom, 479.0 / 240.0);
  EXPECT_EQ(interpreter.panX, 199);
  EXPECT_EQ(interpreter.panY, 199);

  clearGraphicsScript();
  scriptGraphicsClick(100, 100, MouseButton::kRight);
  scriptGraphicsClick(300, 150, MouseButton::kRight);
  // A purely horizontal drag does nothing; BackSpace goes back to before the pan.
  scriptGraphicsClick(100, 100, MouseButton::kRight);
  scriptGraphicsClick(300, 100, MouseButton::kRight);
  scriptGraphicsKeys({kKeyEnter});
  EXPECT_EQ(displayPlotFile(), 1);
  EXPECT_EQ(currentView(), (View{-200, -50, 1.0}));

  // A key while the band is out drops the mouse action and acts on the key.
  clearGraphicsScript();
  scriptGraphicsClick(100, 100);
  scriptGraphicsMove(200, 200);
  scriptGraphicsKeys({'+', kKeyEnter});
  EXPECT_EQ(displayPlotFile(), 1);
  EXPECT_EQ(currentView(), (View{320, 240, 2.0}));
}

TEST_F(ViewerTest, MaximumZoomGoesBackToTheViewBeforeInTheSameWindow) {
  // Doubling the zoom 23 times takes the house past 32-bit screen coordinates.
  keepHeadlessFrames();
  for (int i = 0; i < 30; ++i) scriptGraphicsKeys({'+'});
  scriptGraphicsKeys({kKeyEnter});
  EXPECT_EQ(displayPlotFile(), 1);
  // The message was a box over the graphics, not one on the text screen,
  // and the window stayed open throughout.
  EXPECT_TRUE(display.errors.messages.empty());
  EXPECT_EQ(headlessOpenCount(), 1);
  const int red = settings.errorTextColor & 0x0F;
  int framesWithTheBox = 0;
  for (const HeadlessFrame& f : headlessFramesKept()) {
    int inBox = 0;
    for (int y = 200; y < 280; ++y)
      for (int x = 150; x < 490; ++x) inBox += f.at(x, y) == red;
    framesWithTheBox += inBox > 500;
  }
  EXPECT_GE(framesWithTheBox, 1);
  // Every press past the limit was refused; the deepest view that fits stays.
  const double deepest = interpreter.zoom;
  EXPECT_GT(deepest, 1e5);
  EXPECT_LT(deepest, 1e8);
  EXPECT_FALSE(graphicsActive());
  // The last picture is that view's drawing, the box gone.
  const HeadlessFrame& last = headlessLastFrame();
  int red_left = 0;
  for (int y = 200; y < 280; ++y)
    for (int x = 150; x < 490; ++x) red_left += last.at(x, y) == red;
  EXPECT_LT(red_left, 500);

  // A plot that overflows at the very first view still says so, on the text
  // screen, and the viewer ends.
  clearGraphicsScript();
  display.errors.messages.clear();
  usePlot("huge", "IN;SP1;PD2147483000,2147483000;");
  settings.plotter.highX = 1;
  EXPECT_EQ(displayPlotFile(), 0);
  ASSERT_EQ(display.errors.messages.size(), 1u);
  EXPECT_EQ(display.errors.messages[0], "Maximum Zoom Exceeded.");
}

TEST_F(ViewerTest, OShowsThePenUpTravelOfTheOptimisedPlot) {
  // Two strokes at the lower left with one at the upper right drawn between
  // them: once optimised the pen goes up there once, not there and back.
  usePlot("travel", "IN;SP1;PU0,0;PD500,0;PU9500,7000;PD10000,7000;PU600,0;PD1100,0;");
  keepHeadlessFrames();
  scriptGraphicsKeys({'o', kKeyEnter, kKeyEnter});
  EXPECT_EQ(displayPlotFile(), 1);
  const std::vector<HeadlessFrame>& frames = headlessFramesKept();
  ASSERT_GE(frames.size(), 2u);
  const int guide = guideColour();
  auto guidePixels = [&](const HeadlessFrame& f) {
    int n = 0;
    for (uint8_t c : f.pixels) n += c == guide;
    return n;
  };
  EXPECT_EQ(guidePixels(frames.front()), 0);  // the drawing as it is
  // After O: the travel from the second stroke's end up to the third, dotted.
  const int shown = guidePixels(frames.back());
  EXPECT_GT(shown, 100);
  // One diagonal across the screen, not two.
  EXPECT_LT(shown, 700);
}

TEST_F(ViewerTest, AnErrorInTheDrawingClosesTheGraphicsAndShowsIt) {
  // The strict vocabulary stops at a command no table knows.
  struct Strict {
    Strict() { setStrictVocabulary(true); }
    ~Strict() { setStrictVocabulary(false); }
  } strict;
  usePlot("broken", "IN;SP1;PD1000,1000;ZZ;PA0,0;");
  scriptGraphicsKeys({kKeyEnter});
  EXPECT_EQ(displayPlotFile(), 0);
  ASSERT_EQ(display.errors.messages.size(), 1u);
  EXPECT_EQ(display.errors.messages[0], "Unrecognized plot command: ZZ");
  EXPECT_FALSE(graphicsActive());
  EXPECT_EQ(graphicsPresenter(), nullptr);
  EXPECT_EQ(graphicsScriptLength(), 1u);  // no key was waited for

  display.errors.messages.clear();
  selectedPlot = dir.file("missing");
  EXPECT_EQ(displayPlotFile(), 0);
  ASSERT_EQ(display.errors.messages.size(), 1u);
  EXPECT_EQ(display.errors.messages[0].rfind("Plot file not found: ", 0), 0u);
}

TEST_F(ViewerTest, DMakesTheZoomedDxfOfTheView) {
  // The output options take their safe answers: no fit.
  scriptGraphicsKeys({'+', kKeyPgDn, 'd'});
  EXPECT_EQ(displayPlotFile(), 1);
  EXPECT_TRUE(display.errors.messages.empty());
  const std::string dxf = test::readWholeFile(dir.file("house.dxf"));
  ASSERT_FALSE(dxf.empty());
  EXPECT_NE(dxf.find("LINE"), std::string::npos);
  EXPECT_EQ(currentView(), (View{639, 479, 2.0}));  // the view the DXF was clipped to
  EXPECT_FALSE(graphicsActive());
}

TEST_F(ViewerTest, StarDumpsTheScreenAndTheViewerGoesOn) {
  settings.printerPort = 6;  // the file KESTRV.PRN in the current directory
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  ASSERT_EQ(chdir(dir.path.c_str()), 0);
  scriptGraphicsKeys({'*', '+', kKeyEnter});
  const int result = displayPlotFile();
  ASSERT_EQ(chdir(here), 0);
  EXPECT_EQ(result, 1);
  EXPECT_TRUE(display.errors.messages.empty());
  EXPECT_FALSE(test::readWholeFile(dir.file("KESTRV.PRN")).empty());
  EXPECT_EQ(currentView(), (View{320, 240, 2.0}));
}

TEST_F(ViewerTest, NoGraphicsAtAllSaysSo) {
  setenv("KESTROVA_GRAPHICS", "nothing-of-the-kind", 1);
  EXPECT_EQ(displayPlotFile(), 0);
  ASSERT_EQ(display.errors.messages.size(), 1u);
  EXPECT_EQ(display.errors.messages[0], "No supported graphics mode found.");
  EXPECT_FALSE(graphicsScreen().isOpen());
}

TEST_F(ViewerTest, TheTextScreenComesBackAsItWas) {
  const WindowId w = openWindow(3, 3, 10, 40);
  writeText(w, 1, 1, "before the viewer");
  const auto before = test::screenRows();
  scriptGraphicsKeys({'+', kKeyEnter});
  EXPECT_EQ(displayPlotFile(), 1);
  EXPECT_EQ(test::screenRows(), before);
  closeWindow(w);
}

int64_t threadCpuNanoseconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// During a drawing Esc, F1 and the window's close are seen at the next look
// at the window or terminal: those looks must come every few milliseconds,
// not once a second. Counted in the drawing thread's processor time, which a
// loaded machine does not stretch; the window and the terminal presenters
// pace their polls as this one does here.
TEST_F(ViewerTest, ALongDrawingLooksForKeysEveryFewMilliseconds) {
  std::string plot = "IN;SP1;";
  for (int i = 0; plot.size() < 40u * 1000 * 1000; ++i)
    plot += "PU" + std::to_string(i * 37 % 10000) + "," + std::to_string(i * 91 % 7000) + ";PD" +
            std::to_string(i * 53 % 10000) + "," + std::to_string(i * 17 % 7000) + ";";
  usePlot("big", plot);
  setHeadlessPollsDear(true);
  scriptGraphicsKeys({kKeyEnter});  // leaves once the drawing is done
  const int64_t started = threadCpuNanoseconds();
  EXPECT_EQ(displayPlotFile(), 1);
  const int64_t drawn = threadCpuNanoseconds() - started;
  const std::vector<int64_t> looks = headlessLookTimes();
  setHeadlessPollsDear(false);
  ASSERT_GT(drawn, 150 * 1000 * 1000) << "the drawing is too short to show the pace";
  ASSERT_GE(looks.size(), 2u);
  int64_t widest = looks.front() - started;
  for (size_t i = 1; i < looks.size(); ++i) widest = std::max(widest, looks[i] - looks[i - 1]);
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizers' own pauses (the quarantine given back, shadow memory)
  // land between two looks now and then.
  const int64_t bound = 100 * 1000 * 1000;
#else
  const int64_t bound = 50 * 1000 * 1000;
#endif
  EXPECT_LE(widest, bound) << looks.size() << " looks in " << drawn / 1000000 << " ms";
}

TEST(RubberBandTest, ErasingLeavesThePictureAsItWas) {
  test::DisplaySettings s;
  test::openInitialView();
  Framebuffer& fb = graphicsScreen();
  fb.setColor(4);
  fb.line(0, 0, 639, 479);
  fb.circle(300, 200, 80);
  fb.setColor(2);
  fb.setLineStyle(LineStyle::kUser, 0xF0F0);
  std::vector<uint8_t> before(fb.pixels(), fb.pixels() + 640 * 480);
  for (RubberBand::Shape shape : {RubberBand::Shape::kBox, RubberBand::Shape::kLine}) {
    RubberBand band(fb, nullptr, shape, Point{100, 100});
    for (Point p : {Point{150, 120}, Point{150, 120}, Point{420, 340}, Point{90, 30}}) {
      band.update(p);
      EXPECT_NE(std::vector<uint8_t>(fb.pixels(), fb.pixels() + 640 * 480), before);
    }
    band.finish();
    EXPECT_EQ(std::vector<uint8_t>(fb.pixels(), fb.pixels() + 640 * 480), before);
  }
  EXPECT_EQ(fb.color(), 2);
  EXPECT_EQ(fb.linePattern(), 0xF0F0);
  EXPECT_EQ(fb.writeMode(), WriteMode::kCopy);
}

TEST(HelpOverlayTest, DrawsOverThePictureAndPutsItBack) {
  test::DisplaySettings s;
  setenv("KESTROVA_GRAPHICS", "headless", 1);
  ASSERT_EQ(startGraphics(), 1);
  Framebuffer& fb = graphicsScreen();
  fb.setColor(3);
  fb.bar(0, 0, 639, 479);
  fb.moveTo(17, 19);
  std::vector<uint8_t> before(fb.pixels(), fb.pixels() + 640 * 480);
  clearGraphicsScript();
  for (HelpOverlay variant : {HelpOverlay::kKeys, HelpOverlay::kDrawing}) {
    for (bool mouse : {false, true}) {
      // The key the overlay waits for comes only after it has drawn: look then.
      GraphicsEvent key;
      key.kind = GraphicsEvent::kKey;
      key.key = 'x';
      scriptGraphicsEvent(key);
      showHelpOverlay(variant, mouse);
      EXPECT_EQ(graphicsScriptLength(), 0u);
      EXPECT_EQ(std::vector<uint8_t>(fb.pixels(), fb.pixels() + 640 * 480), before);
      EXPECT_EQ(fb.getX(), 17);
      EXPECT_EQ(fb.color(), 3);
    }
  }
  closeGraphics();
  unsetenv("KESTROVA_GRAPHICS");
}

}  // namespace
}  // namespace kestrova
