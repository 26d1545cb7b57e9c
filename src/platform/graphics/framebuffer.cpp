#include "platform/graphics/framebuffer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>

#include "platform/graphics/font8x8.h"

namespace kestrova {

namespace {

using Wide = __int128;

Rgb paletteEntry(int i) {
  static constexpr Rgb kStandard[16] = {
      {0, 0, 0},       {0, 0, 170},     {0, 170, 0},     {0, 170, 170},
      {170, 0, 0},     {170, 0, 170},   {170, 85, 0},    {170, 170, 170},
      {85, 85, 85},    {85, 85, 255},   {85, 255, 85},   {85, 255, 255},
      {255, 85, 85},   {255, 85, 255},  {255, 255, 85},  {255, 255, 255}};
  if (i < 16) return kStandard[i];
  if (i < 32) {
    const uint8_t g = static_cast<uint8_t>((i - 16) * 17);
    return {g, g, g};
  }
  if (i < 248) {
    const int c = i - 32;
    return {static_cast<uint8_t>(c / 36 * 51), static_cast<uint8_t>(c / 6 % 6 * 51),
            static_cast<uint8_t>(c % 6 * 51)};
  }
  const uint8_t g = static_cast<uint8_t>((i - 248) * 32 + 16);
  return {g, g, g};
}

struct PaletteTable {
  Rgb entries[256];
  PaletteTable() {
    for (int i = 0; i < 256; ++i) entries[i] = paletteEntry(i);
  }
};

// The largest integer whose square is at most v (v >= 0).
int64_t isqrt(int64_t v) {
  int64_t r = static_cast<int64_t>(std::sqrt(static_cast<double>(v)));
  while (r > 0 && static_cast<Wide>(r) * r > v) --r;
  while (static_cast<Wide>(r + 1) * (r + 1) <= v) ++r;
  return r;
}

// The circle's y for column x: the nearest integer to sqrt(r^2 - x^2).
int64_t circleY(int64_t r2, int64_t x) {
  const int64_t v = r2 - x * x;
  const int64_t y = isqrt(v);
  return v - y * y > y ? y + 1 : y;
}

constexpr double kDegreesPerRadian = 57.29577951308232;

}  // namespace

const Rgb* standardPalette() {
  static const PaletteTable table;
  return table.entries;
}

ModeSize modeSize(GraphicsMode mode) {
  switch (mode) {
    case GraphicsMode::k8514Low: return {640, 480, 256};
    case GraphicsMode::k8514High: return {1024, 768, 256};
    case GraphicsMode::kVga: break;
  }
  return {640, 480, 16};
}

GraphicsMode modeForScreenType(int screenType) {
  if (screenType == 1) return GraphicsMode::k8514Low;
  if (screenType == 2) return GraphicsMode::k8514High;
  return GraphicsMode::kVga;
}

void Framebuffer::open(GraphicsMode mode) {
  const ModeSize size = modeSize(mode);
  open(mode, size.width, size.height);
}

void Framebuffer::open(GraphicsMode mode, int width, int height) {
  const ModeSize size = modeSize(mode);
  const uint64_t changes = changes_;
  *this = Framebuffer();
  changes_ = changes;
  open_ = true;
  mode_ = mode;
  width_ = width < 1 ? 1 : width;
  height_ = height < 1 ? 1 : height;
  colours_ = size.colours;
  pixels_.assign(static_cast<size_t>(width_) * height_, 0);
  colour_ = fillColour_ = static_cast<uint8_t>(colours_ - 1);
  ++changes_;
}

void Framebuffer::close() {
  const uint64_t changes = changes_;
  *this = Framebuffer();
  changes_ = changes + 1;
}

void Framebuffer::aspectRatio(int& xasp, int& yasp) const {
  xasp = 10000;
  yasp = 10000;
}

void Framebuffer::setColor(int colour) { colour_ = static_cast<uint8_t>(colour & (colours_ - 1)); }
void Framebuffer::setFillColor(int colour) {
  fillColour_ = static_cast<uint8_t>(colour & (colours_ - 1));
}
void Framebuffer::setBkColor(int colour) { bkColour_ = static_cast<uint8_t>(colour & (colours_ - 1)); }

void Framebuffer::setLineStyle(LineStyle style, uint16_t pattern) {
  lineStyle_ = style;
  pattern_ = style == LineStyle::kSolid    ? kSolidPattern
             : style == LineStyle::kDotted ? kDottedPattern
                                           : pattern;
}

void Framebuffer::clearDevice() {
  std::fill(pixels_.begin(), pixels_.end(), bkColour_);
  cp_ = {0, 0};
  ++changes_;
}

void Framebuffer::putPixel(int x, int y, int colour) {
  if (static_cast<unsigned>(x) < static_cast<unsigned>(width_) &&
      static_cast<unsigned>(y) < static_cast<unsigned>(height_)) {
    pixels_[static_cast<size_t>(y) * width_ + x] = static_cast<uint8_t>(colour & (colours_ - 1));
    ++changes_;
  }
}

int Framebuffer::getPixel(int x, int y) const {
  if (static_cast<unsigned>(x) < static_cast<unsigned>(width_) &&
      static_cast<unsigned>(y) < static_cast<unsigned>(height_))
    return pixels_[static_cast<size_t>(y) * width_ + x];
  return 0;
}

void Framebuffer::line(int x1, int y1, int x2, int y2) {
  if (!open_) return;
  patternLine(x1, y1, x2, y2);
  ++changes_;
}

void Framebuffer::lineTo(int x, int y) {
  line(cp_.x, cp_.y, x, y);
  cp_ = {x, y};
}

void Framebuffer::lineRel(int dx, int dy) {
  lineTo(static_cast<int>(static_cast<int64_t>(cp_.x) + dx),
         static_cast<int>(static_cast<int64_t>(cp_.y) + dy));
}

// Pixel i of the line (i = 0 .. n, n the longer of the two extents) stands at
// step i along the major axis and at i x minor / n, rounded half up, along the
// other. That closed form lets the line start at the first pixel inside the
// screen however far away its ends are, with exactly the pixels (and the
// pattern phase) the whole line would have there.
void Framebuffer::patternLine(int x1, int y1, int x2, int y2) {
  const int64_t dx = static_cast<int64_t>(x2) - x1, dy = static_cast<int64_t>(y2) - y1;
  const bool xMajor = std::llabs(dx) >= std::llabs(dy);
  const int64_t n = std::max(std::llabs(dx), std::llabs(dy));
  // Major and minor axis in a common form.
  const int64_t major0 = xMajor ? x1 : y1, minor0 = xMajor ? y1 : x1;
  const int64_t majorStep = (xMajor ? dx : dy) < 0 ? -1 : 1;
  const int64_t minorDelta = xMajor ? dy : dx;
  const int64_t minorStep = minorDelta < 0 ? -1 : 1;
  const int64_t minorAbs = std::llabs(minorDelta);
  const int64_t majorMax = xMajor ? maxX() : maxY(), minorMax = xMajor ? maxY() : maxX();

  // The minor offset of pixel i, in steps.
  auto q = [&](int64_t i) -> int64_t {
    if (n == 0) return 0;
    return static_cast<int64_t>((2 * static_cast<Wide>(i) * minorAbs + n) / (2 * static_cast<Wide>(n)));
  };

  // i range that keeps the major coordinate on the screen.
  int64_t lo = 0, hi = n;
  if (majorStep > 0) {
    lo = std::max(lo, -major0);
    hi = std::min(hi, majorMax - major0);
  } else {
    lo = std::max(lo, major0 - majorMax);
    hi = std::min(hi, major0);
  }
  if (lo > hi) return;
  // The minor offset must lie in [qLo, qHi]; q is non-decreasing in i.
  const int64_t qLo = minorStep > 0 ? -minor0 : minor0 - minorMax;
  const int64_t qHi = minorStep > 0 ? minorMax - minor0 : minor0;
  if (q(lo) < qLo) {  // first i with q(i) >= qLo
    int64_t a = lo, b = hi + 1;
    while (a < b) {
      const int64_t m = a + (b - a) / 2;
      if (q(m) >= qLo) b = m; else a = m + 1;
    }
    lo = a;
  }
  if (lo > hi) return;
  if (q(hi) > qHi) {  // last i with q(i) <= qHi
    int64_t a = lo - 1, b = hi;
    while (a < b) {
      const int64_t m = b - (b - a) / 2;
      if (q(m) <= qHi) a = m; else b = m - 1;
    }
    hi = a;
  }
  if (lo > hi || q(lo) < qLo || q(lo) > qHi) return;

  // Walk the visible pixels with the remainder of the rounding.
  const int64_t twoN = 2 * n;
  int64_t offset = q(lo);
  int64_t rem = n == 0 ? 0 : static_cast<int64_t>((2 * static_cast<Wide>(lo) * minorAbs + n) % twoN);
  const uint16_t pattern = pattern_;
  const bool solid = pattern == 0xFFFF;
  const bool xorMode = writeMode_ == WriteMode::kXor;
  const uint8_t colour = colour_;
  const ptrdiff_t stride = width_;
  // The walk steps a pointer: along the major axis every pixel, across it
  // when the remainder carries. The carry is taken without a branch, since
  // for most slopes it comes and goes unpredictably: with err = rem - 2n
  // (negative while rem < 2n) a carry is err turning non-negative, and the
  // mask of its sign takes the step across. The pointer never moves past
  // the last pixel.
  const int64_t major = major0 + majorStep * lo;
  const int64_t minor = minor0 + minorStep * offset;
  uint8_t* p = pixels_.data() + (xMajor ? minor * stride + major : major * stride + minor);
  const ptrdiff_t alongMajor = xMajor ? majorStep : majorStep * stride;
  const ptrdiff_t acrossMinor = xMajor ? minorStep * stride : minorStep;
  const int64_t rise = 2 * minorAbs;
  int64_t err = rem - twoN;
  int64_t count = hi - lo;  // steps after the first pixel
  if (solid && !xorMode) {
    for (;;) {
      *p = colour;
      if (count-- == 0) return;
      err += rise;
      const int64_t carry = ~(err >> 63);  // all ones on a carry
      err -= carry & twoN;
      p += alongMajor + (carry & acrossMinor);
    }
  }
  for (int64_t i = lo;; ++i) {
    if ((pattern >> (15 - (i & 15))) & 1) *p = xorMode ? static_cast<uint8_t>(*p ^ colour) : colour;
    if (count-- == 0) return;
    err += rise;
    const int64_t carry = ~(err >> 63);
    err -= carry & twoN;
    p += alongMajor + (carry & acrossMinor);
  }
}

void Framebuffer::rectangle(int left, int top, int right, int bottom) {
  line(left, top, right, top);
  line(right, top, right, bottom);
  line(right, bottom, left, bottom);
  line(left, bottom, left, top);
}

// The circle by octants: for each column offset x from 0 to where x meets y,
// y is the nearest integer to sqrt(r^2 - x^2), reflected eight ways. Each
// reflection walks only the offsets that put its x-like coordinate on the
// screen, so a huge circle costs no more than the screen, and points where two
// reflections meet (x = 0, x = y) are set once.
void Framebuffer::circlePoints(int cx, int cy, int radius, bool whole, double start,
                               double span) {
  if (!open_ || radius < 0) return;
  const int64_t r = radius;
  // Entirely off the screen, or the screen entirely inside it.
  if (cx + r < 0 || cx - r > maxX() || cy + r < 0 || cy - r > maxY()) return;
  {
    const int64_t fx = std::max<int64_t>(std::llabs(cx), std::llabs(static_cast<int64_t>(maxX()) - cx));
    const int64_t fy = std::max<int64_t>(std::llabs(cy), std::llabs(static_cast<int64_t>(maxY()) - cy));
    if (static_cast<Wide>(fx + 1) * (fx + 1) + static_cast<Wide>(fy + 1) * (fy + 1) <
        static_cast<Wide>(r - 1) * (r - 1) && r > 1)
      return;
  }
  auto put = [&](int64_t px, int64_t py) {
    if (!whole) {
      double a = std::atan2(static_cast<double>(-py), static_cast<double>(px)) * kDegreesPerRadian;
      double d = std::fmod(a - start, 360.0);
      if (d < 0) d += 360.0;
      if (d > span) return;
    }
    const int64_t x = cx + px, y = cy + py;
    if (x >= 0 && x <= maxX() && y >= 0 && y <= maxY()) plot(static_cast<int>(x), static_cast<int>(y));
  };
  if (r == 0) {
    put(0, 0);
    ++changes_;
    return;
  }
  const int64_t r2 = r * r;
  // The last x of the octant: the largest x with x <= y(x).
  int64_t xEnd = isqrt(r2 / 2);
  while (xEnd + 1 <= circleY(r2, xEnd + 1)) ++xEnd;
  while (xEnd > 0 && xEnd > circleY(r2, xEnd)) --xEnd;

  for (int sx = -1; sx <= 1; sx += 2) {
    for (int sy = -1; sy <= 1; sy += 2) {
      for (int swap = 0; swap <= 1; ++swap) {
        // The coordinate x lands on: screen x (no swap) or screen y (swap).
        const int64_t sign = swap ? sy : sx;
        const int64_t base = swap ? cy : cx;
        const int64_t limit = swap ? maxY() : maxX();
        int64_t lo = 0, hi = xEnd;
        if (sign > 0) {
          lo = std::max(lo, -base);
          hi = std::min(hi, limit - base);
        } else {
          lo = std::max(lo, base - limit);
          hi = std::min(hi, base);
        }
        for (int64_t x = lo; x <= hi; ++x) {
          const int64_t y = circleY(r2, x);
          if (x == 0 && sign < 0) continue;                  // the same as +0
          if (y == 0 && (swap ? sx : sy) < 0) continue;
          if (swap && x == y) continue;                       // the unswapped one has it
          if (swap) put(sx * y, sy * x);
          else put(sx * x, sy * y);
        }
      }
    }
  }
  ++changes_;
}

void Framebuffer::circle(int x, int y, int radius) { circlePoints(x, y, radius, true, 0, 0); }

void Framebuffer::arc(int x, int y, int start, int end, int radius) {
  const int64_t span = static_cast<int64_t>(end) - start;
  const bool whole = span >= 360 || span <= -360;
  double s = std::fmod(static_cast<double>(start), 360.0);
  if (s < 0) s += 360.0;
  double w = std::fmod(static_cast<double>(span), 360.0);
  if (w < 0) w += 360.0;
  circlePoints(x, y, radius, whole, s, w);
  const double a0 = start / kDegreesPerRadian, a1 = end / kDegreesPerRadian;
  const double r = radius < 0 ? 0 : radius;
  arc_.x = x;
  arc_.y = y;
  arc_.startX = static_cast<int>(std::lround(x + r * std::cos(a0)));
  arc_.startY = static_cast<int>(std::lround(y - r * std::sin(a0)));
  arc_.endX = static_cast<int>(std::lround(x + r * std::cos(a1)));
  arc_.endY = static_cast<int>(std::lround(y - r * std::sin(a1)));
}

void Framebuffer::bar(int left, int top, int right, int bottom) {
  if (!open_) return;
  int64_t l = std::min(left, right), r = std::max(left, right);
  int64_t t = std::min(top, bottom), b = std::max(top, bottom);
  l = std::max<int64_t>(l, 0);
  t = std::max<int64_t>(t, 0);
  r = std::min<int64_t>(r, maxX());
  b = std::min<int64_t>(b, maxY());
  if (l > r || t > b) return;
  for (int64_t y = t; y <= b; ++y)
    std::fill_n(pixels_.begin() + static_cast<std::ptrdiff_t>(y * width_ + l), r - l + 1, fillColour_);
  ++changes_;
}

int32_t Framebuffer::imageSize(int left, int top, int right, int bottom) const {
  const int64_t w = std::llabs(static_cast<int64_t>(right) - left) + 1;
  const int64_t h = std::llabs(static_cast<int64_t>(bottom) - top) + 1;
  // Four screens of the largest mode: anything larger is a fault of the caller.
  constexpr int64_t kLimit = int64_t{4} * 1024 * 768;
  if (w > kLimit || h > kLimit || w * h > kLimit) return -1;
  return static_cast<int32_t>(4 + w * h);
}

bool Framebuffer::getImage(int left, int top, int right, int bottom, Image& image) const {
  image = Image();
  if (imageSize(left, top, right, bottom) < 0) return false;
  const int l = std::min(left, right), t = std::min(top, bottom);
  image.width = static_cast<int>(std::llabs(static_cast<int64_t>(right) - left) + 1);
  image.height = static_cast<int>(std::llabs(static_cast<int64_t>(bottom) - top) + 1);
  image.pixels.assign(static_cast<size_t>(image.width) * image.height, 0);
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      image.pixels[static_cast<size_t>(y) * image.width + x] =
          static_cast<uint8_t>(getPixel(static_cast<int>(static_cast<int64_t>(l) + x),
                                        static_cast<int>(static_cast<int64_t>(t) + y)));
  return true;
}

void Framebuffer::putImage(int left, int top, const Image& image, WriteMode mode) {
  if (!open_ || image.pixels.size() != static_cast<size_t>(image.width) * image.height) return;
  for (int y = 0; y < image.height; ++y) {
    const int64_t sy = static_cast<int64_t>(top) + y;
    if (sy < 0 || sy > maxY()) continue;
    for (int x = 0; x < image.width; ++x) {
      const int64_t sx = static_cast<int64_t>(left) + x;
      if (sx < 0 || sx > maxX()) continue;
      uint8_t& p = pixels_[static_cast<size_t>(sy) * width_ + static_cast<size_t>(sx)];
      const uint8_t v = image.pixels[static_cast<size_t>(y) * image.width + x];
      p = mode == WriteMode::kXor ? static_cast<uint8_t>(p ^ v) : v;
    }
  }
  ++changes_;
}

void Framebuffer::setTextStyle(TextDirection direction, int size) {
  textDirection_ = direction;
  textSize_ = size < 1 ? 1 : size;
}

void Framebuffer::setTextJustify(HorizontalJustify horizontal, VerticalJustify vertical) {
  justifyX_ = horizontal;
  justifyY_ = vertical;
}

int Framebuffer::textWidth(std::string_view text) const {
  const int64_t w = int64_t{8} * textSize_ * static_cast<int64_t>(text.size());
  return static_cast<int>(std::min<int64_t>(w, INT32_MAX));
}

int Framebuffer::textHeight(std::string_view) const {
  return static_cast<int>(std::min<int64_t>(int64_t{8} * textSize_, INT32_MAX));
}

void Framebuffer::outTextXY(int x, int y, std::string_view text) {
  if (!open_ || text.empty()) return;
  const int64_t m = textSize_;
  const int64_t along = 8 * m * static_cast<int64_t>(text.size()), across = 8 * m;
  const bool vertical = textDirection_ == TextDirection::kVertical;
  const int64_t boxW = vertical ? across : along, boxH = vertical ? along : across;
  int64_t bx = x, by = y;
  if (justifyX_ == HorizontalJustify::kCentre) bx -= boxW / 2;
  if (justifyX_ == HorizontalJustify::kRight) bx -= boxW - 1;
  if (justifyY_ == VerticalJustify::kCentre) by -= boxH / 2;
  if (justifyY_ == VerticalJustify::kBottom) by -= boxH - 1;

  // One font pixel: an m x m square, clipped.
  auto square = [&](int64_t px, int64_t py) {
    const int64_t l = std::max<int64_t>(px, 0), t = std::max<int64_t>(py, 0);
    const int64_t r = std::min<int64_t>(px + m - 1, maxX()), b = std::min<int64_t>(py + m - 1, maxY());
    for (int64_t yy = t; yy <= b; ++yy)
      for (int64_t xx = l; xx <= r; ++xx) plot(static_cast<int>(xx), static_cast<int>(yy));
  };
  for (size_t k = 0; k < text.size(); ++k) {
    // Glyph k's box: left to right, or upward from the bottom.
    const int64_t gx = vertical ? bx : bx + static_cast<int64_t>(k) * 8 * m;
    const int64_t gy = vertical ? by + boxH - static_cast<int64_t>(k + 1) * 8 * m : by;
    if (gx > maxX() || gy > maxY() || gx + 8 * m < 0 || gy + 8 * m < 0) continue;
    const uint8_t* glyph = kFont8x8[static_cast<uint8_t>(text[k])];
    for (int row = 0; row < 8; ++row) {
      for (int col = 0; col < 8; ++col) {
        if (!((glyph[row] >> (7 - col)) & 1)) continue;
        // Vertical: the glyph turned a quarter counter-clockwise, its top to
        // the left and its first column at the bottom.
        if (vertical) square(gx + row * m, gy + (7 - col) * m);
        else square(gx + col * m, gy + row * m);
      }
    }
  }
  ++changes_;
}

void Framebuffer::outText(std::string_view text) {
  outTextXY(cp_.x, cp_.y, text);
  if (textDirection_ == TextDirection::kHorizontal && justifyX_ == HorizontalJustify::kLeft)
    cp_.x = static_cast<int>(std::clamp<int64_t>(static_cast<int64_t>(cp_.x) + textWidth(text),
                                                 INT32_MIN, INT32_MAX));
}

}  // namespace kestrova
