#include "platform/graphics/raster.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace kestrova {

namespace {

using Wide = __int128;

// Below this extent every product the walk forms fits 64 bits.
constexpr int64_t kNarrow = int64_t{1} << 30;

// Pixels i .. i + len - 1 of one run, `along` apart; gives the last one.
inline uint8_t* drawRun(uint8_t* p, ptrdiff_t along, int64_t i, int64_t len, const LineInk& ink) {
  if (ink.pattern == 0xFFFF && !ink.xorMode) {
    if (along == 1 || along == -1) {
      uint8_t* first = along == 1 ? p : p - (len - 1);
      if (len >= 16) {
        std::memset(first, ink.colour, static_cast<size_t>(len));
      } else {
        for (int64_t k = 0; k < len; ++k) first[k] = ink.colour;
      }
      return p + along * (len - 1);
    }
    for (;;) {
      *p = ink.colour;
      if (--len == 0) return p;
      p += along;
    }
  }
  for (;;) {
    if ((ink.pattern >> (15 - (i & 15))) & 1)
      *p = ink.xorMode ? static_cast<uint8_t>(*p ^ ink.colour) : ink.colour;
    if (--len == 0) return p;
    ++i;
    p += along;
  }
}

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

// Lines along x with runs at least this long are drawn run by run.
constexpr int64_t kLongRun = 8;

// The fixed point of the per-pixel walk: 2^kFraction.
constexpr int kFraction = 48;

// Pixels lo .. hi of the line one by one, without a branch between them.
// With K = 2^kFraction / 2n rounded up, the quotient of any f by 2n is
// f x K >> kFraction exactly whenever f x 2n <= 2^kFraction (K's excess over
// 2^kFraction / 2n is below 1, so the product's stays below the quotient's
// next step). That gives q(lo) from f = 2 lo m + n with no division, and
// then, with the remainder r of that rounding, q(lo + j) = q(lo) +
// (r + 2mj) / 2n for every pixel from an addition and a shift. False
// (nothing drawn) when the line is too long for that.
bool drawPixelByPixel(uint8_t* pixels, ptrdiff_t stride, ptrdiff_t along, ptrdiff_t across,
                      const LineWalk& w, int64_t lo, int64_t hi, const LineInk& ink) {
  const int64_t n = w.n, m = w.minorAbs, len = hi - lo;
  if (len >= (int64_t{1} << 15) || n >= kNarrow) return false;
  const int64_t twoN = 2 * n;
  // The largest f: that of pixel hi.
  if (static_cast<Wide>(2 * hi * m + n) * twoN > (Wide{1} << kFraction)) return false;
  const uint64_t k = ((uint64_t{1} << kFraction) + static_cast<uint64_t>(twoN) - 1) /
                     static_cast<uint64_t>(twoN);
  const int64_t first = 2 * lo * m + n;
  const int64_t offset = static_cast<int64_t>((static_cast<uint64_t>(first) * k) >> kFraction);
  const int64_t rem = first - twoN * offset;  // in [0, 2n)
  const int64_t major = w.major0 + w.majorStep * lo;
  const int64_t minor = w.minor0 + w.minorStep * offset;
  uint8_t* p = pixels + (w.xMajor ? minor * stride + major : major * stride + minor);
  // At most (1 + len) x 2^kFraction and a little: within 64 bits.
  uint64_t acc = static_cast<uint64_t>(rem) * k;
  const uint64_t step = static_cast<uint64_t>(2 * m) * k;
  const uint8_t colour = ink.colour;
  if (ink.pattern == 0xFFFF && !ink.xorMode) {
    for (int64_t j = 0; j <= len; ++j) {
      p[static_cast<ptrdiff_t>(acc >> kFraction) * across] = colour;
      acc += step;
      p += along;
    }
    return true;
  }
  // The pattern turned so that pixel lo's bit is the top one; a pixel left
  // as it is is written back unchanged.
  const unsigned shift = static_cast<unsigned>(lo & 15);
  uint32_t bits = ink.pattern;
  bits = ((bits << shift) | (bits >> ((16 - shift) & 15))) & 0xFFFF;
  if (!ink.xorMode) {
    // Copied: a pixel the pattern leaves out is written to a spare byte
    // instead, so that no pixel is read.
    uint8_t spare[1];
    for (int64_t j = 0; j <= len; ++j) {
      uint8_t* pixel = &p[static_cast<ptrdiff_t>(acc >> kFraction) * across];
      *((bits & 0x8000) != 0 ? pixel : spare) = colour;
      bits = ((bits << 1) | (bits >> 15)) & 0xFFFF;
      acc += step;
      p += along;
    }
    return true;
  }
  const uint8_t keepAll = 0xFF;
  for (int64_t j = 0; j <= len; ++j) {
    uint8_t& pixel = p[static_cast<ptrdiff_t>(acc >> kFraction) * across];
    const uint8_t set = static_cast<uint8_t>(0 - (bits >> 15));
    const uint8_t keep = static_cast<uint8_t>(keepAll | ~set);
    pixel = static_cast<uint8_t>((pixel & keep) ^ (colour & set));
    bits = ((bits << 1) | (bits >> 15)) & 0xFFFF;
    acc += step;
    p += along;
  }
  return true;
}

}  // namespace

LineWalk LineWalk::between(int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
  LineWalk w;
  const int64_t dx = x2 - x1, dy = y2 - y1;
  w.xMajor = std::llabs(dx) >= std::llabs(dy);
  w.n = std::max(std::llabs(dx), std::llabs(dy));
  w.major0 = w.xMajor ? x1 : y1;
  w.minor0 = w.xMajor ? y1 : x1;
  w.majorStep = (w.xMajor ? dx : dy) < 0 ? -1 : 1;
  const int64_t minorDelta = w.xMajor ? dy : dx;
  w.minorStep = minorDelta < 0 ? -1 : 1;
  w.minorAbs = std::llabs(minorDelta);
  return w;
}

int64_t LineWalk::minorOffset(int64_t i) const {
  if (n == 0 || i == 0) return 0;
  if (n < kNarrow) return (2 * i * minorAbs + n) / (2 * n);
  return static_cast<int64_t>((2 * static_cast<Wide>(i) * minorAbs + n) / (2 * static_cast<Wide>(n)));
}

int64_t LineWalk::firstWithOffset(int64_t k) const {
  if (k <= 0) return 0;
  if (k > minorAbs) return n + 1;
  // q(i) >= k  <=>  2 i m + n >= 2 n k  <=>  i >= (2 n k - n) / 2 m, rounded up.
  if (n < kNarrow) return (2 * n * k - n + 2 * minorAbs - 1) / (2 * minorAbs);
  return static_cast<int64_t>((2 * static_cast<Wide>(n) * k - n + 2 * minorAbs - 1) /
                              (2 * static_cast<Wide>(minorAbs)));
}

bool LineWalk::clipTo(int64_t x0, int64_t y0, int64_t x1, int64_t y1, int64_t& lo,
                      int64_t& hi) const {
  const int64_t majorLo = xMajor ? x0 : y0, majorHi = xMajor ? x1 : y1;
  const int64_t minorLo = xMajor ? y0 : x0, minorHi = xMajor ? y1 : x1;
  if (majorStep > 0) {
    lo = std::max(lo, majorLo - major0);
    hi = std::min(hi, majorHi - major0);
  } else {
    lo = std::max(lo, major0 - majorHi);
    hi = std::min(hi, major0 - majorLo);
  }
  if (lo > hi) return false;
  // q never falls as i grows: the pixels across inside are one range of i.
  const int64_t qLo = minorStep > 0 ? minorLo - minor0 : minor0 - minorHi;
  const int64_t qHi = minorStep > 0 ? minorHi - minor0 : minor0 - minorLo;
  if (qLo > 0) lo = std::max(lo, firstWithOffset(qLo));
  if (qHi < minorAbs) hi = std::min(hi, firstWithOffset(qHi + 1) - 1);
  return lo <= hi;
}

// The pixels come in runs that share their place across: a run is drawn in
// one go (a row of bytes for lines along x), and the start of the next run
// follows from the last by a step of n / m with its remainder carried. Steep
// runs of a pixel or two are walked pixel by pixel instead, taking the step
// across without a branch.
void drawLinePixels(uint8_t* pixels, ptrdiff_t stride, const LineWalk& w, int64_t lo, int64_t hi,
                    const LineInk& ink) {
  if (lo > hi) return;
  const int64_t n = w.n, m = w.minorAbs;
  const ptrdiff_t along = w.xMajor ? w.majorStep : w.majorStep * stride;
  const ptrdiff_t across = w.xMajor ? w.minorStep * stride : w.minorStep;
  // Long runs along x are drawn run by run, a row of bytes at a time; every
  // other line pixel by pixel from the closed form, which needs no branch
  // from one pixel to the next.
  const bool solid = ink.pattern == 0xFFFF && !ink.xorMode;
  if (m != 0 && !(solid && w.xMajor && n >= kLongRun * m) &&
      drawPixelByPixel(pixels, stride, along, across, w, lo, hi, ink))
    return;
  const int64_t offset = w.minorOffset(lo);
  const int64_t major = w.major0 + w.majorStep * lo;
  const int64_t minor = w.minor0 + w.minorStep * offset;
  uint8_t* p = pixels + (w.xMajor ? minor * stride + major : major * stride + minor);
  if (m == 0) {
    drawRun(p, along, lo, hi - lo + 1, ink);
    return;
  }
  if (n / m < 3) {
    // err = the rounding's remainder - 2n, negative until it carries; the
    // carry is taken by a conditional move, keeping the chain from one pixel
    // to the next to an addition.
    const int64_t twoN = 2 * n, rise = 2 * m, riseCarried = 2 * m - 2 * n;
    // The remainder of the rounding at lo, from its quotient.
    const int64_t rem = n < kNarrow ? 2 * lo * m + n - twoN * offset
                                    : static_cast<int64_t>(2 * static_cast<Wide>(lo) * m + n -
                                                           static_cast<Wide>(twoN) * offset);
    int64_t err = rem - twoN;
    int64_t count = hi - lo;
    const ptrdiff_t diagonal = along + across;
    const uint8_t colour = ink.colour;
    if (ink.pattern == 0xFFFF && !ink.xorMode) {
      for (;;) {
        *p = colour;
        if (count-- == 0) return;
        const int64_t plain = err + rise, carried = err + riseCarried;
        const bool carry = plain >= 0;
        err = carry ? carried : plain;
        p += carry ? diagonal : along;
      }
    }
    for (int64_t i = lo;; ++i) {
      if ((ink.pattern >> (15 - (i & 15))) & 1)
        *p = ink.xorMode ? static_cast<uint8_t>(*p ^ colour) : colour;
      if (count-- == 0) return;
      const int64_t plain = err + rise, carried = err + riseCarried;
      const bool carry = plain >= 0;
      err = carry ? carried : plain;
      p += carry ? diagonal : along;
    }
  }
  // next: the first pixel of the following run, q(next) = offset + 1;
  // slack = next x 2m - (2n (offset + 1) - n), in [0, 2m).
  int64_t next = w.firstWithOffset(offset + 1);
  int64_t slack;
  if (n < kNarrow) {
    slack = next * 2 * m - (2 * n * (offset + 1) - n);
  } else {
    slack = static_cast<int64_t>(static_cast<Wide>(next) * 2 * m -
                                 (2 * static_cast<Wide>(n) * (offset + 1) - n));
  }
  const int64_t whole = n / m, part = 2 * (n % m), twoM = 2 * m;
  int64_t i = lo;
  for (;;) {
    const int64_t end = std::min(next - 1, hi);
    p = drawRun(p, along, i, end - i + 1, ink);
    if (end == hi) return;
    p += along + across;
    i = next;
    if (part <= slack) {
      next += whole;
      slack -= part;
    } else {
      next += whole + 1;
      slack += twoM - part;
    }
  }
}

// The circle by octants: for each column offset x from 0 to where x meets y,
// y is the nearest integer to sqrt(r^2 - x^2), reflected eight ways. Each
// reflection walks only the offsets that put its x-like coordinate inside
// the picture (and the rows), so a huge circle costs no more than the
// picture, and points where two reflections meet (x = 0, x = y) are set once.
bool drawCirclePixels(const RasterRows& rows, int cx, int cy, int radius, bool whole, double start,
                      double span, uint8_t colour, bool xorMode) {
  if (radius < 0) return false;
  const int64_t r = radius, maxX = rows.width - 1, maxY = rows.height - 1;
  // Entirely off the picture, or the picture entirely inside it.
  if (cx + r < 0 || cx - r > maxX || cy + r < 0 || cy - r > maxY) return false;
  {
    const int64_t fx = std::max<int64_t>(std::llabs(cx), std::llabs(maxX - cx));
    const int64_t fy = std::max<int64_t>(std::llabs(cy), std::llabs(maxY - cy));
    if (static_cast<Wide>(fx + 1) * (fx + 1) + static_cast<Wide>(fy + 1) * (fy + 1) <
        static_cast<Wide>(r - 1) * (r - 1) && r > 1)
      return false;
  }
  const int64_t top = std::max(rows.top, 0), bottom = std::min<int64_t>(rows.bottom, maxY);
  auto put = [&](int64_t px, int64_t py) {
    if (!whole) {
      double a = std::atan2(static_cast<double>(-py), static_cast<double>(px)) * kDegreesPerRadian;
      double d = std::fmod(a - start, 360.0);
      if (d < 0) d += 360.0;
      if (d > span) return;
    }
    const int64_t x = cx + px, y = cy + py;
    if (x >= 0 && x <= maxX && y >= top && y <= bottom) {
      uint8_t& p = rows.pixels[static_cast<size_t>(y) * rows.width + static_cast<size_t>(x)];
      p = xorMode ? static_cast<uint8_t>(p ^ colour) : colour;
    }
  };
  if (r == 0) {
    put(0, 0);
    return true;
  }
  const int64_t r2 = r * r;
  // The last x of the octant: the largest x with x <= y(x).
  int64_t xEnd = isqrt(r2 / 2);
  while (xEnd + 1 <= circleY(r2, xEnd + 1)) ++xEnd;
  while (xEnd > 0 && xEnd > circleY(r2, xEnd)) --xEnd;

  for (int sx = -1; sx <= 1; sx += 2) {
    for (int sy = -1; sy <= 1; sy += 2) {
      for (int swap = 0; swap <= 1; ++swap) {
        // The coordinate x lands on: x (no swap) or y (swap), and its bounds.
        const int64_t sign = swap ? sy : sx;
        const int64_t base = swap ? cy : cx;
        const int64_t low = swap ? top : 0, high = swap ? bottom : maxX;
        int64_t lo = 0, hi = xEnd;
        if (sign > 0) {
          lo = std::max(lo, low - base);
          hi = std::min(hi, high - base);
        } else {
          lo = std::max(lo, base - high);
          hi = std::min(hi, base - low);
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
  return true;
}

void fillPixels(const RasterRows& rows, int left, int top, int right, int bottom, uint8_t colour) {
  const int t = std::max(top, rows.top), b = std::min(bottom, rows.bottom);
  for (int y = t; y <= b; ++y)
    std::memset(rows.pixels + static_cast<size_t>(y) * rows.width + left, colour,
                static_cast<size_t>(right - left + 1));
}

}  // namespace kestrova
