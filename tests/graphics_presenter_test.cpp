#include <gtest/gtest.h>
#include <png.h>
#include <stdlib.h>

#include <string>

#include "platform/graphics/headless_presenter.h"
#include "platform/graphics/png_file.h"
#include "platform/graphics/presenter.h"
#include "platform/textwin/key_reader.h"
#include "test_support.h"

namespace kestrova {
namespace {

class GraphicsPresenterTest : public ::testing::Test {
 protected:
  void SetUp() override { clearGraphicsScript(); }
  void TearDown() override { clearGraphicsScript(); }
};

TEST_F(GraphicsPresenterTest, EnvironmentChoosesThePresenter) {
  Framebuffer fb(GraphicsMode::kVga);
  const char* old = getenv("KESTROVA_GRAPHICS");
  const std::string saved = old ? old : "";
  setenv("KESTROVA_GRAPHICS", "headless", 1);
  auto p = openPresenter(fb);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->kind(), PresenterKind::kHeadless);
  setenv("KESTROVA_GRAPHICS", "teletype", 1);  // a kind that does not exist
  EXPECT_EQ(openPresenter(fb), nullptr);
  setenv("KESTROVA_GRAPHICS", "headless", 1);
  Framebuffer closed;
  EXPECT_EQ(openPresenter(closed), nullptr);  // nothing to show
  if (old) setenv("KESTROVA_GRAPHICS", saved.c_str(), 1);
  else unsetenv("KESTROVA_GRAPHICS");
}

TEST_F(GraphicsPresenterTest, WaitsTakeTheScriptAndPollsOnlyTypeAhead) {
  Framebuffer fb(GraphicsMode::kVga);
  auto p = openPresenter(PresenterKind::kHeadless, fb);
  scriptGraphicsKeys({'+', kKeyUp});
  scriptGraphicsTypeAhead({kKeyEsc});
  EXPECT_TRUE(p->keyWaiting());
  EXPECT_EQ(p->pollKey(), kKeyEsc);
  EXPECT_FALSE(p->keyWaiting());  // the script waits for a wait
  EXPECT_EQ(p->pollKey(), 0);
  EXPECT_EQ(p->readKey(), '+');
  EXPECT_EQ(p->waitKey(1000), kKeyUp);
  EXPECT_EQ(p->waitKey(50), 0);        // nothing came in time
  EXPECT_EQ(p->readKey(), kKeyEnter);  // nobody there: a key that leaves
}

TEST_F(GraphicsPresenterTest, MouseCountsPressesAndReleasesPerButton) {
  Framebuffer fb(GraphicsMode::kVga);
  auto p = openPresenter(PresenterKind::kHeadless, fb);
  EXPECT_TRUE(p->hasMouse());
  scriptGraphicsClick(100, 100, MouseButton::kLeft);
  scriptGraphicsMove(420, 340);
  scriptGraphicsClick(5, 6, MouseButton::kRight);
  ASSERT_TRUE(p->waitInput(-1));  // the press
  EXPECT_EQ(p->mousePosition(), (Point{100, 100}));
  EXPECT_EQ(p->pressCount(MouseButton::kLeft), 1);
  EXPECT_EQ(p->pressCount(MouseButton::kLeft), 0);  // the query reset it
  EXPECT_EQ(p->releaseCount(MouseButton::kLeft), 0);
  ASSERT_TRUE(p->waitInput(-1));  // the release
  EXPECT_EQ(p->releaseCount(MouseButton::kLeft), 1);
  ASSERT_TRUE(p->waitInput(-1));
  EXPECT_EQ(p->mousePosition(), (Point{420, 340}));
  ASSERT_TRUE(p->waitInput(-1));
  ASSERT_TRUE(p->waitInput(-1));
  EXPECT_EQ(p->pressCount(MouseButton::kLeft), 0);
  EXPECT_EQ(p->pressCount(MouseButton::kRight), 1);
  EXPECT_EQ(p->releaseCount(MouseButton::kRight), 1);
  EXPECT_EQ(p->mousePosition(), (Point{5, 6}));
  p->setMousePosition(9999, -5);  // kept on the screen
  EXPECT_EQ(p->mousePosition(), (Point{639, 0}));
  p->showMouseCursor(true);
  EXPECT_TRUE(p->mouseCursorShown());
  p->showMouseCursor(false);
  EXPECT_FALSE(p->mouseCursorShown());
  EXPECT_EQ(graphicsScriptLength(), 0u);
}

TEST_F(GraphicsPresenterTest, DrawingIsShownThrottledAndBeforeEveryWait) {
  Framebuffer fb(GraphicsMode::kVga);
  auto p = openPresenter(PresenterKind::kHeadless, fb);
  p->present();
  const int first = headlessShowCount();
  // A long drawing polls the keyboard after every primitive: it is shown a
  // few times a second at most, not once a poll.
  for (int i = 0; i < 2000; ++i) {
    fb.line(0, i % 480, 639, i % 480);
    p->keyWaiting();
  }
  EXPECT_LT(headlessShowCount() - first, 100);
  // A wait shows what was drawn since, and nothing new means nothing shown.
  fb.putPixel(1, 1, 3);
  scriptGraphicsKeys({'x'});
  const int before = headlessShowCount();
  EXPECT_EQ(p->readKey(), 'x');
  EXPECT_EQ(headlessShowCount(), before + 1);
  scriptGraphicsKeys({'y'});
  EXPECT_EQ(p->readKey(), 'y');
  EXPECT_EQ(headlessShowCount(), before + 1);
}

TEST_F(GraphicsPresenterTest, FlushDropsTypedAheadKeysAndClicks) {
  Framebuffer fb(GraphicsMode::kVga);
  auto p = openPresenter(PresenterKind::kHeadless, fb);
  scriptGraphicsTypeAhead({'a', 'b'});
  p->flushKeys();
  EXPECT_FALSE(p->keyWaiting());
  EXPECT_EQ(p->pressCount(MouseButton::kLeft), 0);
}

TEST(GraphicsPngTest, WrittenPngReadsBackPixelForPixel) {
  test::TempDir dir;
  for (GraphicsMode mode : {GraphicsMode::kVga, GraphicsMode::k8514High}) {
    Framebuffer fb(mode);
    fb.setBkColor(1);
    fb.clearDevice();
    for (int c = 0; c <= fb.maxColor(); ++c) {
      fb.setColor(c);
      fb.line(c, 0, c, fb.maxY());
    }
    fb.setColor(14);
    fb.outTextXY(300, 200, "Kestrova");
    const std::string path = dir.path + "/shot.png";
    ASSERT_EQ(writePng(fb, path), 1);
    RgbImage back;
    ASSERT_TRUE(readPng(path, back));
    EXPECT_EQ(back.width, fb.width());
    EXPECT_EQ(back.height, fb.height());
    EXPECT_TRUE(back == framebufferRgb(fb));
    // Written as a palette image of the mode's colours.
    png_image info{};
    info.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&info, path.c_str()));
    EXPECT_TRUE(info.format & PNG_FORMAT_FLAG_COLORMAP);
    EXPECT_EQ(static_cast<int>(info.colormap_entries), fb.maxColor() + 1);
    png_image_free(&info);
  }
  // Nothing is left beside the target but the target.
  EXPECT_EQ(test::filesIn(dir.path), std::vector<std::string>{"shot.png"});
}

TEST(GraphicsPngTest, FailuresLeaveTheTargetAlone) {
  test::TempDir dir;
  Framebuffer fb(GraphicsMode::kVga);
  EXPECT_EQ(writePng(fb, dir.path + "/no/such/dir/x.png"), 0);
  Framebuffer closed;
  const std::string keep = dir.path + "/keep.png";
  test::writeWholeFile(keep, "old");
  EXPECT_EQ(writePng(closed, keep), 0);
  EXPECT_EQ(test::readWholeFile(keep), "old");
  RgbImage image;
  EXPECT_FALSE(readPng(keep, image));  // not a PNG
  EXPECT_FALSE(readPng(dir.path + "/missing.png", image));
  // A truncated PNG is refused, not half read.
  ASSERT_EQ(writePng(fb, keep), 1);
  const std::string whole = test::readWholeFile(keep);
  test::writeWholeFile(keep, whole.substr(0, whole.size() / 2));
  EXPECT_FALSE(readPng(keep, image));
  EXPECT_TRUE(image.rgb.empty());
}

}  // namespace
}  // namespace kestrova
