// The picture in a window of any size: letterboxed at any scale, the pointer
// mapped back through the same scale, and a reduction that keeps thin lines.
#include "platform/graphics/picture_layout.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

TEST(PictureLayoutTest, AnyWindowSizeKeepsTheProportionsAndMapsThePointerBack) {
  struct Case {
    int windowW, windowH;
    PictureLayout expected;
  };
  const Case cases[] = {
      {640, 480, {0, 0, 640, 480}},
      {1000, 700, {33, 0, 933, 700}},     // not only whole multiples
      {1280, 1000, {0, 20, 1280, 960}},
      {321, 200, {27, 0, 267, 200}},      // smaller than the picture: no cropping
      {300, 900, {0, 337, 300, 225}},
  };
  for (const Case& c : cases) {
    const PictureLayout l = letterbox(c.windowW, c.windowH, 640, 480);
    EXPECT_EQ(l.x, c.expected.x) << c.windowW << "x" << c.windowH;
    EXPECT_EQ(l.y, c.expected.y) << c.windowW << "x" << c.windowH;
    EXPECT_EQ(l.width, c.expected.width) << c.windowW << "x" << c.windowH;
    EXPECT_EQ(l.height, c.expected.height) << c.windowW << "x" << c.windowH;
    // The picture's corners, and a pixel's middle in the window maps back to it.
    EXPECT_EQ(windowToPicture(l, l.x, l.y, 640, 480), (Point{0, 0}));
    // The last window pixel is the last picture pixel, or (reduced) the start
    // of the last block.
    const Point last = windowToPicture(l, l.x + l.width - 1, l.y + l.height - 1, 640, 480);
    EXPECT_GT(last.x, 639 - 640 / l.width - 1);
    EXPECT_GT(last.y, 479 - 480 / l.height - 1);
    EXPECT_EQ(windowToPicture(l, 0, 0, 640, 480), (Point{0, 0}));  // the bars hold to the edge
    EXPECT_EQ(windowToPicture(l, c.windowW + 5000, c.windowH + 5000, 640, 480), (Point{639, 479}));
    if (l.width >= 640) {
      for (int x = 0; x < 640; x += 7)
        EXPECT_EQ(windowToPicture(l, pictureToWindow(l, x, 3 * x / 4, 640, 480).x,
                                  pictureToWindow(l, x, 3 * x / 4, 640, 480).y, 640, 480),
                  (Point{x, 3 * x / 4}));
    }
  }
}

TEST(PictureLayoutTest, AReducedPictureKeepsItsOnePixelLines) {
  Framebuffer fb(GraphicsMode::kVga);
  fb.setColor(kLightRed);
  fb.line(0, 101, 639, 101);
  fb.line(333, 0, 333, 479);
  std::vector<uint8_t> out;
  scalePicture(fb, 267, 200, out);
  ASSERT_EQ(out.size(), 267u * 200u);
  int row = 0, column = 0;
  for (int x = 0; x < 267; ++x) row += out[static_cast<size_t>(42) * 267 + x] == kLightRed;
  // Column 139 takes the picture's columns 333 and 334 (139 x 640 / 267 = 333).
  for (int y = 0; y < 200; ++y) column += out[static_cast<size_t>(y) * 267 + 139] == kLightRed;
  EXPECT_EQ(row, 267);  // row 42 takes the picture's rows 100 to 102
  EXPECT_EQ(column, 200);
}

}  // namespace
}  // namespace kestrova
