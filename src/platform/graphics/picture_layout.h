// Where a picture goes in a window or a terminal of another size: as large as
// fits, its proportions kept, centred (letterboxed), at any scale; the way
// from a point of the window back to the picture's pixel under it; and a
// reduction that keeps one-pixel lines visible.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/graphics/framebuffer.h"

namespace kestrova {

struct PictureLayout {
  int x = 0, y = 0;          // the picture's top left corner in the window
  int width = 1, height = 1;  // its size there (each at least 1)
};

// The picture of `pictureWidth` x `pictureHeight` in a window of
// `windowWidth` x `windowHeight`.
PictureLayout letterbox(int windowWidth, int windowHeight, int pictureWidth, int pictureHeight);

// The picture's pixel under the window's point (wx, wy), held to the picture.
Point windowToPicture(const PictureLayout& layout, int wx, int wy, int pictureWidth, int pictureHeight);
// The window's point at the middle of the picture's pixel (x, y).
Point pictureToWindow(const PictureLayout& layout, int x, int y, int pictureWidth, int pictureHeight);

// The framebuffer at `width` x `height` as colour indexes, row by row.
// Enlarging repeats pixels; reducing keeps the ink: a pixel takes the
// commonest colour of its block other than the picture's background (its
// commonest colour), so that one-pixel plot lines survive.
void scalePicture(const Framebuffer& fb, int width, int height, std::vector<uint8_t>& out);

}  // namespace kestrova
