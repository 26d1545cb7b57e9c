// The framebuffer's rasterisers for lines, circles and filled rectangles,
// drawn into any band of rows of a picture, so that several threads can draw
// one picture between them, each in its own rows.
//
// Lines: the exact pixels of a line between two points, any part of them,
// without walking the rest.
// Pixel i of a line (i = 0 .. n, n the longer of its two extents) stands at
// step i along the major axis and at q(i) = i x minor / n, rounded half up,
// across it. That closed form lets any range of pixels be drawn alone with
// exactly the pixels (and the pattern phase) the whole line has there: a line
// cut to the screen, or to one band of rows, looks as it would whole.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kestrova {

struct LineWalk {
  int64_t major0 = 0, minor0 = 0;    // the first end, along and across
  int64_t majorStep = 1, minorStep = 1;  // +1 or -1
  int64_t minorAbs = 0, n = 0;       // the extents across and along
  bool xMajor = true;                // along x (|dx| >= |dy|) or along y

  static LineWalk between(int64_t x1, int64_t y1, int64_t x2, int64_t y2);
  // q(i): the offset across of pixel i, in steps.
  int64_t minorOffset(int64_t i) const;
  // The first pixel whose offset across is at least k (n + 1 when none).
  int64_t firstWithOffset(int64_t k) const;
  // Narrows [lo, hi] to the pixels inside the rectangle [x0, x1] x [y0, y1];
  // false when none is.
  bool clipTo(int64_t x0, int64_t y0, int64_t x1, int64_t y1, int64_t& lo, int64_t& hi) const;
};

// How the pixels are set: pixel i is drawn when bit 15 - (i mod 16) of the
// pattern is set, copied or XORed with the colour.
struct LineInk {
  uint16_t pattern = 0xFFFF;
  uint8_t colour = 15;
  bool xorMode = false;
};

// Sets pixels lo .. hi of the line (all on the picture: clip first) in the
// picture of `stride` bytes a row.
void drawLinePixels(uint8_t* pixels, ptrdiff_t stride, const LineWalk& walk, int64_t lo,
                    int64_t hi, const LineInk& ink);

// A picture of width x height bytes, of which only rows top .. bottom are
// drawn in.
struct RasterRows {
  uint8_t* pixels = nullptr;
  int width = 0, height = 0;
  int top = 0, bottom = -1;
};

// The circle of `radius` around (cx, cy), every pixel once, or (not whole)
// the part of it from `start` degrees on for `span` degrees; radius 0 sets
// the one pixel. False when no part of it can fall on the picture.
bool drawCirclePixels(const RasterRows& rows, int cx, int cy, int radius, bool whole, double start,
                      double span, uint8_t colour, bool xorMode);

// The rectangle left .. right x top .. bottom (in order, on the picture).
void fillPixels(const RasterRows& rows, int left, int top, int right, int bottom, uint8_t colour);

}  // namespace kestrova
