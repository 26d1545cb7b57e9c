/*
 * Fits a picture into a window of another size, converts points between the two, and resamples the
 * pixels. letterbox yields the placement that both point conversions take, and they must be given
 * the same picture size it was computed from. scalePicture knows nothing of the margins: it fills
 * a buffer of just the target size.
 */
#include "platform/graphics/picture_layout.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kestrova {

PictureLayout letterbox(int windowWidth, int windowHeight, int pictureWidth, int pictureHeight) {
  PictureLayout l;
  const int ww = std::max(1, windowWidth), wh = std::max(1, windowHeight);
  const int pw = std::max(1, pictureWidth), ph = std::max(1, pictureHeight);
  const double s = std::min(static_cast<double>(ww) / pw, static_cast<double>(wh) / ph);
  l.width = std::clamp(static_cast<int>(std::lround(pw * s)), 1, ww);
  l.height = std::clamp(static_cast<int>(std::lround(ph * s)), 1, wh);
  l.x = (ww - l.width) / 2;
  l.y = (wh - l.height) / 2;
  return l;
}

Point windowToPicture(const PictureLayout& l, int wx, int wy, int pictureWidth, int pictureHeight) {
  // Enlarged (by the renderer), the middle of the window's pixel decides, as
  // it does for the renderer; reduced (by scalePicture), the block's start.
  const double mx = l.width >= pictureWidth ? 0.5 : 0.0, my = l.height >= pictureHeight ? 0.5 : 0.0;
  // floor, not a cast, keeps points left of the picture negative; the clamp below then puts points
  // in the margins on the nearest edge pixel.
  const double fx = std::floor((wx + mx - l.x) * static_cast<double>(pictureWidth) / l.width);
  const double fy = std::floor((wy + my - l.y) * static_cast<double>(pictureHeight) / l.height);
  return Point{static_cast<int>(std::clamp(fx, 0.0, pictureWidth - 1.0)),
               static_cast<int>(std::clamp(fy, 0.0, pictureHeight - 1.0))};
}

Point pictureToWindow(const PictureLayout& l, int x, int y, int pictureWidth, int pictureHeight) {
  return Point{l.x + static_cast<int>((x + 0.5) * l.width / pictureWidth),
               l.y + static_cast<int>((y + 0.5) * l.height / pictureHeight)};
}

void scalePicture(const Framebuffer& fb, int tw, int th, std::vector<uint8_t>& out) {
  tw = std::max(1, tw);
  th = std::max(1, th);
  out.resize(static_cast<size_t>(tw) * th);
  const uint8_t* src = fb.pixels();
  const int sw = fb.width(), sh = fb.height();
  // Enlarging in both directions repeats the nearest source pixel; if either side shrinks, the
  // block method below handles both.
  if (tw >= sw && th >= sh) {
    for (int y = 0; y < th; ++y) {
      const uint8_t* row = src + static_cast<size_t>(y * static_cast<int64_t>(sh) / th) * sw;
      for (int x = 0; x < tw; ++x) out[static_cast<size_t>(y) * tw + x] = row[x * static_cast<int64_t>(sw) / tw];
    }
    return;
  }
  uint32_t histogram[256] = {};
  for (size_t i = 0; i < static_cast<size_t>(sw) * sh; ++i) ++histogram[src[i]];
  // The most frequent colour counts as background; on a tie the lowest index wins.
  const auto background = static_cast<uint8_t>(std::max_element(histogram, histogram + 256) - histogram);
  uint32_t counts[256];
  for (int y = 0; y < th; ++y) {
    const int y0 = static_cast<int>(y * static_cast<int64_t>(sh) / th);
    // At least one row, even where this direction is enlarged and both bounds round to the same
    // row.
    const int y1 = std::max(y0 + 1, static_cast<int>((y + 1) * static_cast<int64_t>(sh) / th));
    for (int x = 0; x < tw; ++x) {
      const int x0 = static_cast<int>(x * static_cast<int64_t>(sw) / tw);
      const int x1 = std::max(x0 + 1, static_cast<int>((x + 1) * static_cast<int64_t>(sw) / tw));
      uint8_t best = background;
      uint32_t bestCount = 0;
      std::memset(counts, 0, sizeof counts);
      for (int yy = y0; yy < y1; ++yy) {
        const uint8_t* row = src + static_cast<size_t>(yy) * sw;
        for (int xx = x0; xx < x1; ++xx) {
          const uint8_t c = row[xx];
          if (c == background) continue;
          // Background pixels have no vote, so thin lines survive: one pixel of colour 12 among
          // three of background gives 12. On equal counts, the colour that reached the count first
          // stays.
          if (++counts[c] > bestCount) {
            bestCount = counts[c];
            best = c;
          }
        }
      }
      out[static_cast<size_t>(y) * tw + x] = best;
    }
  }
}

}  // namespace kestrova
